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


def _weighted_log_loss(X, y, w, theta, l2):
    z = X @ theta
    # log(1 + exp(-z)) for y = 1 and log(1 + exp(z)) for y = 0, without overflow
    return float(np.sum(w * (np.logaddexp(0, z) - y * z)) + 0.5 * l2 * theta @ theta)


def fit_logistic(X, y, weights=None, l2=1e-6, iterations=100):
    """Weighted logistic regression by Newton steps with backtracking, so saturated scores of a
    confident network cannot make it diverge. X carries its own constant column."""
    X = np.asarray(X, np.float64)
    y = np.asarray(y, np.float64)
    w = np.ones(len(y)) if weights is None else np.asarray(weights, np.float64)
    w = w / w.sum()
    theta = np.zeros(X.shape[1])
    loss = _weighted_log_loss(X, y, w, theta, l2)
    for _ in range(iterations):
        p = sigmoid(X @ theta)
        g = X.T @ (w * (p - y)) + l2 * theta
        H = (X * (w * p * (1 - p))[:, None]).T @ X + l2 * np.eye(X.shape[1])
        step = np.linalg.solve(H, g)
        t = 1.0
        while t > 1e-8:
            candidate = theta - t * step
            new_loss = _weighted_log_loss(X, y, w, candidate, l2)
            if new_loss <= loss:
                break
            t *= 0.5
        if t <= 1e-8 or loss - new_loss < 1e-14:
            break
        theta, loss = candidate, new_loss
    return theta


def fit_platt(logits, labels, weights=None):
    """a, b of p = sigmoid(a * logit + b)."""
    z = np.asarray(logits, np.float64)
    a, b = fit_logistic(np.column_stack([z, np.ones(len(z))]), labels, weights)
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


def weighted_quantile(values, q, weights=None):
    """The smallest value at or below which a share q of the (weighted) values lies."""
    v = np.asarray(values, np.float64)
    w = np.ones(len(v)) if weights is None else np.asarray(weights, np.float64)
    order = np.argsort(v, kind="mergesort")
    cum = np.cumsum(w[order]) / w.sum()
    return float(v[order][min(len(v) - 1, int(np.searchsorted(cum, q)))])


def bpcer_at_apcer(live_scores, attack_scores, apcer):
    """Live refused when the threshold lets at most `apcer` of the attacks pass (score > t is
    live)."""
    live = np.asarray(live_scores, np.float64)
    attack = np.sort(np.asarray(attack_scores, np.float64))
    if len(live) == 0 or len(attack) == 0:
        return float("nan")
    allowed = int(np.floor(apcer * len(attack)))  # attacks that may score above the threshold
    t = attack[len(attack) - 1 - allowed]
    return float((live <= t).mean())


def figures(live_scores, attack_scores, threshold=0.5):
    """APCER and BPCER at the threshold, BPCER at APCER 5 % and 1 %, ROC AUC."""
    apcer, bpcer = rates(live_scores, attack_scores, threshold)
    return {"apcer": apcer, "bpcer": bpcer, "bpcer_at_5": bpcer_at_apcer(live_scores, attack_scores, 0.05),
            "bpcer_at_1": bpcer_at_apcer(live_scores, attack_scores, 0.01),
            "auc": roc_auc(live_scores, attack_scores), "live": len(live_scores), "attacks": len(attack_scores)}
