"""The card network: a small plain CNN (plain convolutions train several times faster than depthwise
ones on one CPU thread). Input 1 x 3 x 112 x 112 (BGR / 255); output one
row of 19 values: softmax probabilities of none, front, back, then eight (x, y) points as fractions
of the input (the ends of the card's top, right, bottom and left edges)."""
import torch
import torch.nn as nn


def conv_bn(cin, cout, stride):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, stride, 1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True))


class CardNet(nn.Module):
    def __init__(self):
        super().__init__()
        self.features = nn.Sequential(
            conv_bn(3, 16, 2),    # 56
            conv_bn(16, 32, 2),   # 28
            conv_bn(32, 48, 2),   # 14
            conv_bn(48, 64, 1),
            conv_bn(64, 96, 2),   # 7
            conv_bn(96, 128, 1),
        )
        # Points need where things are: keep the 7 x 7 layout instead of pooling it away.
        self.squeeze = nn.Sequential(nn.Conv2d(128, 24, 1, bias=False), nn.BatchNorm2d(24), nn.ReLU(inplace=True))
        self.fc = nn.Sequential(nn.Flatten(), nn.Linear(24 * 7 * 7, 160), nn.ReLU(inplace=True))
        self.cls = nn.Linear(160, 3)
        self.pts = nn.Linear(160, 16)

    def forward(self, x):
        h = self.fc(self.squeeze(self.features(x)))
        return self.cls(h), self.pts(h)


class Exported(nn.Module):
    """What the engine runs: probabilities and points concatenated into one row."""

    def __init__(self, net):
        super().__init__()
        self.net = net

    def forward(self, x):
        logits, pts = self.net(x)
        return torch.cat([torch.softmax(logits, dim=1), pts], dim=1)
