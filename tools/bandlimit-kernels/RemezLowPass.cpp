#include "RemezLowPass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <thread>

namespace bandlimit
{
namespace
{

constexpr double kTwoPi = 6.283185307179586476925286766559;

struct DenseGrid
{
    std::vector<double> frequency;
    std::vector<double> desired;
    std::vector<double> weight;
};

struct Band
{
    double lower;
    double upper;
    double desired;
    double weight;
};

// Each band sampled upward from its lower edge in steps of 0.5 / (density r),
// its last point moved onto its upper edge.
DenseGrid MakeDenseGrid(const RemezLowPassSpec& spec, std::size_t r)
{
    const double step = 0.5 / (static_cast<double>(spec.gridDensity) * static_cast<double>(r));
    const Band bands[] = {{0.0, spec.passEdge, 1.0, spec.passWeight}, {spec.stopEdge, 0.5, 0.0, spec.stopWeight}};
    DenseGrid grid;
    for (const Band& band : bands)
    {
        const auto count = static_cast<std::size_t>((band.upper - band.lower) / step + 0.5);
        if (count < 2)
            throw std::invalid_argument("band too narrow for the grid");
        double frequency = band.lower;
        for (std::size_t i = 0; i < count; ++i)
        {
            grid.frequency.push_back(frequency);
            grid.desired.push_back(band.desired);
            grid.weight.push_back(band.weight);
            frequency += step;
        }
        grid.frequency.back() = band.upper;
    }
    return grid;
}

// The cosine polynomial of degree r - 1 that alternates around the desired
// response with the levelled error delta on r + 1 extremal frequencies, in
// barycentric form over x = cos(2 pi f).
class Interpolant
{
public:
    Interpolant(const DenseGrid& grid, const std::vector<std::size_t>& extremals)
        : mX(extremals.size()), mWeights(extremals.size()), mValues(extremals.size())
    {
        const std::size_t count = extremals.size();
        for (std::size_t i = 0; i < count; ++i)
            mX[i] = std::cos(kTwoPi * grid.frequency[extremals[i]]);

        // Barycentric weights 1 / prod 2 (x_i - x_k), the factors taken in
        // strides so that the running product stays balanced. Powers of two
        // are split off as it grows (exact), and the weights share a common
        // power-of-two scale (which cancels), so long filters neither
        // overflow nor underflow.
        const std::size_t stride = (count - 2) / 15 + 1;
        std::vector<long> exponents(count);
        long largestExponent = std::numeric_limits<long>::min();
        for (std::size_t i = 0; i < count; ++i)
        {
            double product = 1.0;
            long exponent = 0;
            for (std::size_t start = 0; start < stride; ++start)
            {
                for (std::size_t k = start; k < count; k += stride)
                {
                    if (k == i)
                        continue;
                    int split = 0;
                    product = std::frexp(product * (2.0 * (mX[i] - mX[k])), &split);
                    exponent += split;
                }
            }
            mWeights[i] = 1.0 / product;
            exponents[i] = -exponent;
            largestExponent = std::max(largestExponent, exponents[i]);
        }
        for (std::size_t i = 0; i < count; ++i)
            mWeights[i] = std::ldexp(mWeights[i], static_cast<int>(exponents[i] - largestExponent));

        double numerator = 0.0;
        double denominator = 0.0;
        double sign = 1.0;
        for (std::size_t i = 0; i < count; ++i)
        {
            numerator += mWeights[i] * grid.desired[extremals[i]];
            denominator += sign * mWeights[i] / grid.weight[extremals[i]];
            sign = -sign;
        }
        mDelta = numerator / denominator;

        sign = 1.0;
        for (std::size_t i = 0; i < count; ++i)
        {
            mValues[i] = grid.desired[extremals[i]] - sign * mDelta / grid.weight[extremals[i]];
            sign = -sign;
        }
    }

    double Evaluate(double frequency) const
    {
        const double x = std::cos(kTwoPi * frequency);
        double numerator = 0.0;
        double denominator = 0.0;
        for (std::size_t i = 0; i < mX.size(); ++i)
        {
            const double difference = x - mX[i];
            if (difference == 0.0)
                return mValues[i];
            const double term = mWeights[i] / difference;
            denominator += term;
            numerator += term * mValues[i];
        }
        return numerator / denominator;
    }

    double Delta() const { return mDelta; }

private:
    std::vector<double> mX;
    std::vector<double> mWeights;
    std::vector<double> mValues;
    double mDelta = 0.0;
};

double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 500 && term > 1e-17 * sum; ++k)
    {
        const double factor = x / (2.0 * k);
        term *= factor * factor;
        sum += term;
    }
    return sum;
}

// Cosine coefficients a_j (A(f) = sum a_j cos(2 pi f j)) of the Kaiser-window
// low-pass of the spec's length, cut off between the band edges.
std::vector<double> KaiserCoefficients(const RemezLowPassSpec& spec, std::size_t r)
{
    const double cutoff = 0.5 * (spec.passEdge + spec.stopEdge);
    const double attenuation =
        2.285 * static_cast<double>(spec.tapCount - 1) * kTwoPi * (spec.stopEdge - spec.passEdge) + 8.0;
    const double beta = attenuation > 50.0 ? 0.1102 * (attenuation - 8.7)
                                           : 0.5842 * std::pow(std::max(attenuation - 21.0, 0.0), 0.4) +
                                                 0.07886 * (attenuation - 21.0);
    const double half = static_cast<double>(r - 1);
    std::vector<double> coefficients(r);
    for (std::size_t j = 0; j < r; ++j)
    {
        const double n = static_cast<double>(j);
        const double ideal = j == 0 ? 2.0 * cutoff : std::sin(kTwoPi * cutoff * n) / (0.5 * kTwoPi * n);
        const double ratio = n / half;
        const double window = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / BesselI0(beta);
        coefficients[j] = (j == 0 ? 1.0 : 2.0) * ideal * window;
    }
    return coefficients;
}

// Clenshaw sum of a_j T_j(x) at x = cos(2 pi f).
double EvaluateCosineSeries(const std::vector<double>& coefficients, double frequency)
{
    const double x = std::cos(kTwoPi * frequency);
    double next = 0.0;
    double nextButOne = 0.0;
    for (std::size_t j = coefficients.size() - 1; j >= 1; --j)
    {
        const double current = 2.0 * x * next - nextButOne + coefficients[j];
        nextButOne = next;
        next = current;
    }
    return x * next - nextButOne + coefficients[0];
}

template <typename Function>
void ParallelFor(std::size_t size, std::size_t threadCount, const Function& function)
{
    threadCount = std::max<std::size_t>(1, threadCount);
    const std::size_t chunk = (size + threadCount - 1) / threadCount;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t)
    {
        const std::size_t begin = t * chunk;
        const std::size_t end = std::min(size, begin + chunk);
        if (begin >= end)
            break;
        threads.emplace_back([&function, begin, end] {
            for (std::size_t i = begin; i < end; ++i)
                function(i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

void ComputeError(const DenseGrid& grid, const Interpolant& interpolant, std::size_t threadCount,
                  std::vector<double>& error)
{
    error.resize(grid.frequency.size());
    ParallelFor(error.size(), threadCount, [&](std::size_t i) {
        error[i] = grid.weight[i] * (grid.desired[i] - interpolant.Evaluate(grid.frequency[i]));
    });
}

// Local extrema of the error (the grid ends included), thinned to r + 1
// alternating ones. Returns false when fewer than r + 1 are found.
bool FindExtremals(const std::vector<double>& error, std::size_t wanted, std::vector<std::size_t>& extremals)
{
    const std::size_t size = error.size();
    std::vector<std::size_t> found;
    if ((error[0] > 0.0 && error[0] > error[1]) || (error[0] < 0.0 && error[0] < error[1]))
        found.push_back(0);
    for (std::size_t i = 1; i + 1 < size; ++i)
    {
        const double e = error[i];
        if ((e >= error[i - 1] && e > error[i + 1] && e > 0.0) || (e <= error[i - 1] && e < error[i + 1] && e < 0.0))
            found.push_back(i);
    }
    const std::size_t last = size - 1;
    if ((error[last] > 0.0 && error[last] > error[last - 1]) || (error[last] < 0.0 && error[last] < error[last - 1]))
        found.push_back(last);
    if (found.size() < wanted)
        return false;

    // Alternation first: of neighbours with the same sign keep the larger.
    std::vector<std::size_t> alternating;
    for (std::size_t index : found)
    {
        if (!alternating.empty() && (error[index] > 0.0) == (error[alternating.back()] > 0.0))
        {
            if (std::abs(error[index]) > std::abs(error[alternating.back()]))
                alternating.back() = index;
            continue;
        }
        alternating.push_back(index);
    }
    if (alternating.size() < wanted)
        return false;
    // Then drop surplus where the errors are smallest: an odd surplus loses the
    // smaller end, the rest goes in neighbouring pairs (keeping alternation).
    while (alternating.size() > wanted)
    {
        if ((alternating.size() - wanted) % 2 == 1)
        {
            if (std::abs(error[alternating.back()]) < std::abs(error[alternating.front()]))
                alternating.pop_back();
            else
                alternating.erase(alternating.begin());
            continue;
        }
        std::size_t pair = 0;
        double smallest = std::numeric_limits<double>::max();
        for (std::size_t j = 0; j + 1 < alternating.size(); ++j)
        {
            const double size = std::max(std::abs(error[alternating[j]]), std::abs(error[alternating[j + 1]]));
            if (size < smallest)
            {
                smallest = size;
                pair = j;
            }
        }
        alternating.erase(alternating.begin() + static_cast<std::ptrdiff_t>(pair),
                          alternating.begin() + static_cast<std::ptrdiff_t>(pair) + 2);
    }
    found = alternating;
    extremals = found;
    return true;
}

bool ErrorsLevelled(const std::vector<double>& error, const std::vector<std::size_t>& extremals, double tolerance)
{
    double smallest = std::abs(error[extremals[0]]);
    double largest = smallest;
    for (std::size_t index : extremals)
    {
        smallest = std::min(smallest, std::abs(error[index]));
        largest = std::max(largest, std::abs(error[index]));
    }
    return (largest - smallest) / largest < tolerance;
}

// Taps of the odd symmetric filter whose amplitude response is the
// interpolant: frequency sampling at k / N and an inverse cosine transform.
std::vector<double> HalfKernelFromInterpolant(const Interpolant& interpolant, std::size_t tapCount)
{
    const std::size_t half = tapCount / 2;
    std::vector<double> samples(half + 1);
    for (std::size_t k = 0; k <= half; ++k)
        samples[k] = interpolant.Evaluate(static_cast<double>(k) / static_cast<double>(tapCount));

    std::vector<double> halfKernel(half + 1);
    for (std::size_t j = 0; j <= half; ++j)
    {
        double value = samples[0];
        const double phase = kTwoPi * static_cast<double>(j) / static_cast<double>(tapCount);
        for (std::size_t k = 1; k <= half; ++k)
            value += 2.0 * samples[k] * std::cos(phase * static_cast<double>(k));
        halfKernel[j] = value / static_cast<double>(tapCount);
    }
    return halfKernel;
}

} // namespace

RemezLowPassResult DesignRemezLowPass(const RemezLowPassSpec& spec)
{
    if (spec.tapCount < 3 || spec.tapCount % 2 == 0)
        throw std::invalid_argument("tap count must be odd and at least 3");
    if (!(0.0 < spec.passEdge && spec.passEdge < spec.stopEdge && spec.stopEdge < 0.5))
        throw std::invalid_argument("band edges out of order");

    const std::size_t r = spec.tapCount / 2 + 1; // cosine terms
    const DenseGrid grid = MakeDenseGrid(spec, r);
    const std::size_t gridSize = grid.frequency.size();

    std::vector<std::size_t> extremals(r + 1);
    if (!spec.startReference.empty())
    {
        if (spec.startReference.size() != r + 1 || spec.startReference.back() >= gridSize)
            throw std::invalid_argument("start reference does not fit the grid");
        extremals = spec.startReference;
    }
    else if (spec.kaiserStart)
    {
        const std::vector<double> coefficients = KaiserCoefficients(spec, r);
        std::vector<double> error(gridSize);
        ParallelFor(gridSize, spec.threads, [&](std::size_t i) {
            error[i] = grid.weight[i] * (grid.desired[i] - EvaluateCosineSeries(coefficients, grid.frequency[i]));
        });
        if (!FindExtremals(error, r + 1, extremals))
            throw std::runtime_error("the Kaiser design has too few extrema to start from");
    }
    else
    {
        for (std::size_t i = 0; i <= r; ++i)
            extremals[i] = i * (gridSize - 1) / r;
    }

    RemezLowPassResult result;
    std::vector<double> error;
    Interpolant interpolant(grid, extremals);
    for (int iteration = 1;; ++iteration)
    {
        ComputeError(grid, interpolant, spec.threads, error);
        result.iterations = iteration;
        if (spec.verbose)
            std::fprintf(stderr, "  iteration %d: delta %.9g\n", iteration, interpolant.Delta());
        std::vector<std::size_t> next;
        if (!FindExtremals(error, r + 1, next))
            break;
        if (ErrorsLevelled(error, next, spec.convergence))
        {
            result.converged = true;
            break;
        }
        if (iteration == spec.maxIterations)
            break;
        extremals = next;
        interpolant = Interpolant(grid, extremals);
    }
    result.deviation = std::abs(interpolant.Delta());
    result.reference = extremals;
    result.halfKernel = HalfKernelFromInterpolant(interpolant, spec.tapCount);
    return result;
}

} // namespace bandlimit
