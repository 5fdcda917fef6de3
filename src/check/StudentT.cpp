#include "StudentT.h"

#include <cmath>
#include <limits>

namespace StudentT {

namespace {

// Continued fraction of the regularized incomplete beta function, evaluated by the modified
// Lentz method; converges quickly for x < (a + 1) / (a + b + 2).
double BetaContinuedFraction(double a, double b, double x) {
    constexpr double tiny = 1e-300, epsilon = 1e-16;
    constexpr int maxIterations = 10000;
    const double qab = a + b, qap = a + 1, qam = a - 1;
    double c = 1, d = 1 - qab * x / qap;
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= maxIterations; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < epsilon)
            break;
    }
    return h;
}

// I_x(a, b), the regularized incomplete beta function.
double RegularizedBeta(double a, double b, double x) {
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1) / (a + b + 2))
        return front * BetaContinuedFraction(a, b, x) / a;
    return 1 - front * BetaContinuedFraction(b, a, 1 - x) / b;
}

} // namespace

double TwoSidedProbability(double t, double nu) {
    if (!(t > 0))
        return 0;
    if (std::isinf(t))
        return 1;
    // P(|T| > t) = I_{nu / (nu + t^2)}(nu / 2, 1 / 2).
    return 1 - RegularizedBeta(nu / 2, 0.5, nu / (nu + t * t));
}

double TwoSidedQuantile(double p, double nu) {
    if (!(p > 0 && p < 1 && nu > 0))
        return std::numeric_limits<double>::quiet_NaN();
    // The probability grows with t: widen an upper bound until it holds p, then halve the
    // interval until it is as narrow as doubles allow.
    double low = 0, high = 1;
    while (TwoSidedProbability(high, nu) < p && high < 1e300)
        high *= 2;
    for (int i = 0; i < 2000 && high - low > 1e-14 * high; ++i) {
        const double mid = (low + high) / 2;
        if (TwoSidedProbability(mid, nu) < p)
            low = mid;
        else
            high = mid;
    }
    return (low + high) / 2;
}

} // namespace StudentT
