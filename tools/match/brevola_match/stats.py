"""Statistics of a match: W/D/L and game pairs, Elo intervals, SPRT.

Games are played in pairs, one opening with the colours swapped; a pair
scores 0, 0.5, 1, 1.5 or 2 points for A (the pentanomial counts).  The Elo
interval and the SPRT over pairs use the variance of the pair scores, which
takes the opening's share of the result out of the noise."""

import math
import threading

Z95 = 1.959964
PAIR_SCORES = (0.0, 0.25, 0.5, 0.75, 1.0)  # a pair's points per game


def elo_from_score(s):
    if s <= 0:
        return float("-inf")
    if s >= 1:
        return float("inf")
    return -400.0 * math.log10(1.0 / s - 1.0)


def score_from_elo(e):
    return 1.0 / (1.0 + 10.0 ** (-e / 400.0))


def mean_var(weighted):
    """(n, mean, variance) of [(count, value)]."""
    n = sum(c for c, _ in weighted)
    if n == 0:
        return 0, 0.0, 0.0
    mu = sum(c * x for c, x in weighted) / n
    return n, mu, sum(c * (x - mu) ** 2 for c, x in weighted) / n


def trinomial(w, d, l):
    return mean_var([(w, 1.0), (d, 0.5), (l, 0.0)])


def pentanomial(counts):
    return mean_var(list(zip(counts, PAIR_SCORES)))


def elo_interval(n, s, var):
    """(elo, lower, upper) at 95 % from the mean score of n samples and their variance."""
    if n == 0:
        return 0.0, float("-inf"), float("inf")
    se = math.sqrt(var / n)
    lo, hi = s - Z95 * se, s + Z95 * se
    return (elo_from_score(s),
            elo_from_score(lo) if lo > 0 else float("-inf"),
            elo_from_score(hi) if hi < 1 else float("inf"))


def elo_estimate(w, d, l):
    """(elo, lower, upper) at 95 %, from the trinomial variance of the score."""
    return elo_interval(*trinomial(w, d, l))


def elo_estimate_pairs(counts):
    """(elo, lower, upper) at 95 %, from the variance of the pair scores."""
    return elo_interval(*pentanomial(counts))


def sprt_llr_pairs(counts, elo0, elo1):
    """Log-likelihood ratio of H1 (elo1) against H0 (elo0) over game pairs: the
    normal (GSPRT) approximation with the logistic Elo model, on the pair
    scores (per game) and their variance.  0 while the variance is 0."""
    n, s, var = pentanomial(counts)
    if n == 0 or var <= 0:
        return 0.0
    s0, s1 = score_from_elo(elo0), score_from_elo(elo1)
    return n * (s1 - s0) * (2 * s - s0 - s1) / (2 * var)


def sprt_bounds(alpha, beta):
    return math.log(beta / (1 - alpha)), math.log((1 - beta) / alpha)


def sprt_verdict(counts, sprt):
    """(llr, lower bound, upper bound, 'H1'/'H0'/None)."""
    llr = sprt_llr_pairs(counts, sprt["elo0"], sprt["elo1"])
    lo, hi = sprt_bounds(sprt["alpha"], sprt["beta"])
    return llr, lo, hi, "H1" if llr >= hi else "H0" if llr <= lo else None


class Stats:
    """Sums over finished games, each given as the record the runner keeps
    (and the state file stores): game number, A's score, the loser, how the
    game ended, faults and think times."""

    def __init__(self, a_name, b_name):
        self.lock = threading.Lock()
        self.a_name, self.b_name = a_name, b_name
        self.w = self.d = self.l = 0
        self.penta = [0] * 5
        self.first_of_pair = {}  # pair number -> A's score in its first finished game
        self.reasons = {"A": {}, "B": {}, "draw": {}}
        self.faults = {"A": {}, "B": {}}
        self.a_longest = 0.0
        self.a_lowest_clock = None
        self.overrun = {"A": None, "B": None}  # max(think time - time available)
        self.games = 0

    def add(self, rec):
        """Count one finished game; True when it completes its pair."""
        with self.lock:
            self.games += 1
            a_score = rec["a_score"]
            if a_score == 1:
                self.w += 1
            elif a_score == 0:
                self.l += 1
            else:
                self.d += 1
            bucket = self.reasons["draw" if rec["loser"] is None else rec["loser"]]
            bucket[rec["kind"]] = bucket.get(rec["kind"], 0) + 1
            for who in "AB":
                for what, k in rec["faults"][who].items():
                    self.faults[who][what] = self.faults[who].get(what, 0) + k
                o = rec["overrun"][who]
                if o is not None and (self.overrun[who] is None or o > self.overrun[who]):
                    self.overrun[who] = o
            self.a_longest = max(self.a_longest, rec["a_longest"])
            low = rec["a_lowest_clock"]
            if low is not None and (self.a_lowest_clock is None or low < self.a_lowest_clock):
                self.a_lowest_clock = low
            pair = rec["game"] // 2
            if pair not in self.first_of_pair:
                self.first_of_pair[pair] = a_score
                return False
            self.penta[round(2 * (self.first_of_pair.pop(pair) + a_score))] += 1
            return True

    def summary(self, sprt=None):
        with self.lock:
            w, d, l = self.w, self.d, self.l
            n = w + d + l
            lines = ["Score of %s vs %s: %d - %d - %d  [%.1f%%]  %d games" % (
                self.a_name, self.b_name, w, l, d, 100.0 * (w + 0.5 * d) / n if n else 0, n)]
            lines.append("Elo difference: %s" % fmt_interval(elo_estimate(w, d, l)))
            pairs = sum(self.penta)
            lines.append("Game pairs (A's points 0, 0.5, 1, 1.5, 2): %s  %d pairs" % (
                " ".join(str(c) for c in self.penta), pairs))
            lines.append("Elo difference from pairs: %s" % fmt_interval(elo_estimate_pairs(self.penta)))
            for who, label in (("A", self.a_name), ("B", self.b_name)):
                if self.reasons[who]:
                    lines.append("Losses of %s: %s" % (label, fmt_counts(self.reasons[who])))
            if self.reasons["draw"]:
                lines.append("Draws: %s" % fmt_counts(self.reasons["draw"]))
            for who, label in (("A", self.a_name), ("B", self.b_name)):
                lines.append("Protocol faults of %s: %s" % (label, fmt_counts(self.faults[who]) or "none"))
            lines.append("%s: longest think %.3f s, lowest clock left %s" % (
                self.a_name, self.a_longest,
                "%.3f s" % self.a_lowest_clock if self.a_lowest_clock is not None else "-"))
            for who, label in (("A", self.a_name), ("B", self.b_name)):
                o = self.overrun[who]
                if o is not None:
                    lines.append("Worst time overrun of %s: %s" % (
                        label, ("%.3f s over" % o) if o > 0 else ("none (closest: %.3f s to spare)" % -o)))
            if sprt:
                llr, lo_b, hi_b, _ = sprt_verdict(self.penta, sprt)
                lines.append("SPRT elo0=%g elo1=%g over %d pairs: LLR %.3f  bounds [%.3f, %.3f]" % (
                    sprt["elo0"], sprt["elo1"], pairs, llr, lo_b, hi_b))
            return "\n".join(lines)


def fmt_interval(est):
    e, lo, hi = est
    half = (hi - lo) / 2 if math.isfinite(lo) and math.isfinite(hi) else float("inf")
    return "%s +/- %.1f  (95%%: %s .. %s)" % (fmt_elo(e), half, fmt_elo(lo), fmt_elo(hi))


def fmt_elo(x):
    return "%+.1f" % (x + 0.0) if math.isfinite(x) else ("-inf" if x < 0 else "+inf")


def fmt_counts(d):
    return ", ".join("%s %d" % (k, v) for k, v in sorted(d.items()))
