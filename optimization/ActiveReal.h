#pragma once
// The active number of the energy terms: a real whose arithmetic is recorded on the open
// AutoDiffRecording (optimization/AutoDiff.h), so that one reverse sweep gives the gradient of
// the energy with respect to the registered variables.
//
// Write term code with ordinary arithmetic and unqualified math functions:
//
//     ActiveReal dx = x[a] - x[b], dy = y[a] - y[b];
//     ActiveReal d2 = dx * dx + dy * dy;
//     if (threshold > valueOf(d2))
//         d2 = threshold;                 // a floor: the constant carries no derivative
//     energy += sqrt(d2);
//
// - Operations: + - * / (also with doubles), unary -, += -= *= /=, sqrt, fabs, exp, sin, cos
//   (and the other <cmath> functions ADOL-C provides: log, pow, tan, atan2, ...).
// - An expression such as `a * b` is a short-lived library temporary; keep results in
//   ActiveReal variables (or pass them on directly), never in `auto`.
// - Comparisons (< <= > >= == !=) look at values only and record nothing; branches are taken on
//   values and every evaluation records afresh, so no conditional-assignment machinery is needed.
// - valueOf(a) is the plain double value (for decisions, orderings and messages).
// - A double assigned to or converted into an ActiveReal is a constant without derivative;
//   withoutDerivative(a) makes such a constant from an active value.
// - Copying an ActiveReal records one assignment; reserve vectors of them up front.
// - Every ActiveReal belongs to the recording that was open when it was made and must not
//   outlive it (a live active number at the start of the next recording is copied onto it).
// - Derivatives at kinks: fabs has derivative 0 at 0, and sqrt has derivative 0 at 0 (not an
//   infinity), so coincident points give a finite gradient.

#include <adolc/adouble.h>

#include <type_traits>

class ActiveReal : public adouble
{
public:
    ActiveReal() : adouble(0.0) {}
    // A constant: carries no derivative.
    ActiveReal(double constant) : adouble(constant) {}
    // Result of an expression (takes over the temporary without recording a copy).
    ActiveReal(const adub& expression) : adouble(expression) {}
    ActiveReal(const ActiveReal& other) : adouble(other) {}

    ActiveReal& operator=(const ActiveReal& other)
    {
        adouble::operator=(other);
        return *this;
    }
    ActiveReal& operator=(const adub& expression)
    {
        adouble::operator=(expression);
        return *this;
    }
    ActiveReal& operator=(const badouble& other)
    {
        adouble::operator=(other);
        return *this;
    }
    // Replaces the value by a constant: no derivative flows through it afterwards.
    ActiveReal& operator=(double constant)
    {
        adouble::operator=(constant);
        return *this;
    }
};

// The plain value of an active number or expression.
inline double valueOf(const badouble& a) { return a.getValue(); }
// The same for plain doubles, so that term code can be written once for both number types.
inline double valueOf(double d) { return d; }

// A constant with the value of a, through which no derivative flows.
inline ActiveReal withoutDerivative(const badouble& a) { return ActiveReal(a.getValue()); }
inline double withoutDerivative(double d) { return d; }

// Comparisons on values. ADOL-C's own comparisons would record a subtraction and a test on the
// tape; ours are preferred for every active operand and record nothing.
namespace activereal_detail {
template <class T>
constexpr bool isActive = std::is_base_of_v<badouble, T>;
template <class T>
constexpr bool isOperand = isActive<T> || std::is_arithmetic_v<T>;
template <class A, class B>
using ValueComparison = std::enable_if_t<(isActive<A> || isActive<B>) && isOperand<A> && isOperand<B>, bool>;
template <class T>
inline double plain(const T& v)
{
    if constexpr (isActive<T>)
        return v.getValue();
    else
        return static_cast<double>(v);
}
} // namespace activereal_detail

template <class A, class B>
inline activereal_detail::ValueComparison<A, B> operator<(const A& a, const B& b)
{
    return activereal_detail::plain(a) < activereal_detail::plain(b);
}
template <class A, class B>
inline activereal_detail::ValueComparison<A, B> operator<=(const A& a, const B& b)
{
    return activereal_detail::plain(a) <= activereal_detail::plain(b);
}
template <class A, class B>
inline activereal_detail::ValueComparison<A, B> operator>(const A& a, const B& b)
{
    return activereal_detail::plain(a) > activereal_detail::plain(b);
}
template <class A, class B>
inline activereal_detail::ValueComparison<A, B> operator>=(const A& a, const B& b)
{
    return activereal_detail::plain(a) >= activereal_detail::plain(b);
}
template <class A, class B>
inline activereal_detail::ValueComparison<A, B> operator==(const A& a, const B& b)
{
    return activereal_detail::plain(a) == activereal_detail::plain(b);
}
template <class A, class B>
inline activereal_detail::ValueComparison<A, B> operator!=(const A& a, const B& b)
{
    return activereal_detail::plain(a) != activereal_detail::plain(b);
}
