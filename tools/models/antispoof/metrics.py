"""Figures for the evaluation report."""
import numpy as np


def roc_auc(live_scores, attack_scores):
    """Probability that a live sample scores above an attack (ties count half)."""
    live = np.asarray(live_scores, np.float64)
    attack = np.asarray(attack_scores, np.float64)
    if len(live) == 0 or len(attack) == 0:
        return float("nan")
    allv = np.concatenate([live, attack])
    order = allv.argsort(kind="mergesort")
    ranks = np.empty(len(allv))
    sorted_v = allv[order]
    i = 0
    while i < len(allv):  # average ranks over ties
        j = i
        while j + 1 < len(allv) and sorted_v[j + 1] == sorted_v[i]:
            j += 1
        ranks[order[i:j + 1]] = (i + j) / 2.0 + 1
        i = j + 1
    return float((ranks[:len(live)].sum() - len(live) * (len(live) + 1) / 2) / (len(live) * len(attack)))


def sigmoid(z):
    return 1.0 / (1.0 + np.exp(-np.asarray(z, np.float64)))


def fit_platt(logits, labels, weights=None, iterations=100):
    """a, b of p = sigmoid(a * logit + b) by weighted logistic regression (Newton steps)."""
    z = np.asarray(logits, np.float64)
    y = np.asarray(labels, np.float64)
    w = np.ones_like(z) if weights is None else np.asarray(weights, np.float64)
    a, b = 1.0, 0.0
    for _ in range(iterations):
        p = sigmoid(a * z + b)
        g = np.array([np.sum(w * (p - y) * z), np.sum(w * (p - y))])
        s = w * p * (1 - p) + 1e-12
        h = np.array([[np.sum(s * z * z), np.sum(s * z)], [np.sum(s * z), np.sum(s)]]) + 1e-9 * np.eye(2)
        step = np.linalg.solve(h, g)
        a, b = a - step[0], b - step[1]
        if np.abs(step).max() < 1e-10:
            break
    return float(a), float(b)


def balanced_weights(labels):
    y = np.asarray(labels)
    w = np.where(y == 1, 0.5 / max(1, (y == 1).sum()), 0.5 / max(1, (y == 0).sum()))
    return w


def rates(live_scores, attack_scores, threshold=0.5):
    """Attack acceptance (attacks scored live) and live rejection at the threshold: score > t is live."""
    live = np.asarray(live_scores)
    attack = np.asarray(attack_scores)
    aar = float((attack > threshold).mean()) if len(attack) else float("nan")
    lrr = float((live <= threshold).mean()) if len(live) else float("nan")
    return aar, lrr
