// Student's t distribution, as the coverage factor of an expanded uncertainty needs it: the
// probability that |T| stays within t for nu degrees of freedom, and its inverse.
#pragma once

namespace StudentT {

// P(|T| <= t) for nu > 0 degrees of freedom (not necessarily an integer); t >= 0.
double TwoSidedProbability(double t, double nu);

// The t with P(|T| <= t) = p, for 0 < p < 1 and nu > 0; accurate to about 1e-10 relative up to
// 10^4 degrees of freedom (beyond, the log-gamma differences lose digits; k is 2 there anyway).
double TwoSidedQuantile(double p, double nu);

} // namespace StudentT
