// Designs the eight band-limiting low-pass kernels of the wavetable loader and
// writes them as a C++ table of half-kernels (centre tap first).
//
//   bandlimit_kernels [--output FILE] [--grid-density D] [--max-iterations N] [--levels a,b,...]
//                     [--long-levels a,b,...] [--threads T] [--verbose]
//
// Level k: odd length 2 n_k - 1, cut-off c = 2^-(k+1) of Nyquist, pass band
// 0..0.9 c (weight 1), stop band 1.1 c..1 (weight 100); Parks-McClellan with
// the given grid density, iterated until the extremal errors agree within
// 0.01 %. Long levels start from a Kaiser-window design and reach weight 100
// through weights 1 and 10.

#include "RemezLowPass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr std::array<std::size_t, 8> kHalfLengths = {51, 96, 186, 326, 601, 1251, 3001, 5001};
constexpr double kPi = 3.14159265358979323846264338327950288;

struct Response
{
    double gainAtZero = 0.0;
    double passDeviation = 0.0;
    double stopPeak = 0.0;
};

// Amplitude response of the full kernel at a fraction of Nyquist (Clenshaw
// sum over the cosine terms).
double Amplitude(const std::vector<float>& half, double nyquistFraction)
{
    const double x = std::cos(kPi * nyquistFraction);
    double next = 0.0;
    double nextButOne = 0.0;
    for (std::size_t j = half.size() - 1; j >= 1; --j)
    {
        const double current = 2.0 * x * next - nextButOne + 2.0 * static_cast<double>(half[j]);
        nextButOne = next;
        next = current;
    }
    return x * next - nextButOne + static_cast<double>(half[0]);
}

// Sampled about eight times per ripple, band edges included.
Response Measure(const std::vector<float>& half, double cutoff)
{
    Response response;
    response.gainAtZero = Amplitude(half, 0.0);
    const double passEdge = 0.9 * cutoff;
    const double stopEdge = 1.1 * cutoff;
    const double step = 1.0 / (8.0 * static_cast<double>(half.size()));
    for (double f = 0.0;; f += step)
    {
        const double at = std::min(f, passEdge);
        response.passDeviation = std::max(response.passDeviation, std::abs(Amplitude(half, at) - 1.0));
        if (at == passEdge)
            break;
    }
    for (double f = stopEdge;; f += step)
    {
        const double at = std::min(f, 1.0);
        response.stopPeak = std::max(response.stopPeak, std::abs(Amplitude(half, at)));
        if (at == 1.0)
            break;
    }
    return response;
}

std::string FormatFloat(float value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.9gf", static_cast<double>(value));
    std::string result = text;
    if (result.find_first_of(".e") == std::string::npos)
        result.insert(result.size() - 1, ".0");
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    std::string output;
    int gridDensity = 128;
    int maxIterations = 40;
    std::size_t threads = 4;
    bool verbose = false;
    std::vector<int> longLevels;
    std::vector<int> levels = {0, 1, 2, 3, 4, 5, 6, 7};
    std::string commandLine = "bandlimit_kernels";
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--output" && hasValue)
            output = argv[++i];
        else if (argument == "--grid-density" && hasValue)
            gridDensity = std::stoi(argv[++i]);
        else if (argument == "--max-iterations" && hasValue)
            maxIterations = std::stoi(argv[++i]);
        else if (argument == "--verbose")
        {
            verbose = true;
            continue;
        }
        else if (argument == "--threads" && hasValue)
        {
            threads = static_cast<std::size_t>(std::stoul(argv[++i]));
            continue; // does not change the result
        }
        else if (argument == "--long-levels" && hasValue)
        {
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
                longLevels.push_back(std::stoi(item));
        }
        else if (argument == "--levels" && hasValue)
        {
            levels.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
                levels.push_back(std::stoi(item));
        }
        else
        {
            std::cerr << "usage: bandlimit_kernels [--output FILE] [--grid-density D] [--max-iterations N] [--levels a,b,...]\n"
                         "       [--long-levels a,b,...] [--threads T] [--verbose]\n";
            return 2;
        }
        commandLine += " " + argument + " " + argv[i];
    }
    if (!output.empty() && levels.size() != kHalfLengths.size())
    {
        std::cerr << "the table needs all eight levels\n";
        return 2;
    }

    std::vector<std::vector<float>> kernels;
    for (int level : levels)
    {
        const double cutoff = std::ldexp(1.0, -(level + 1)); // fraction of Nyquist
        bandlimit::RemezLowPassSpec spec;
        spec.tapCount = 2 * kHalfLengths[static_cast<std::size_t>(level)] - 1;
        spec.passEdge = 0.5 * 0.9 * cutoff;
        spec.stopEdge = 0.5 * 1.1 * cutoff;
        spec.passWeight = 1.0;
        spec.gridDensity = gridDensity;
        spec.maxIterations = maxIterations;
        spec.convergence = 1e-4;
        spec.threads = threads;
        spec.verbose = verbose;

        // Long levels: from a Kaiser-window start, the stop-band weight is
        // raised in steps, each design starting from the previous optimum.
        const bool isLong = std::find(longLevels.begin(), longLevels.end(), level) != longLevels.end();
        std::vector<double> stopWeights = {100.0};
        if (isLong)
            stopWeights = {1.0, 10.0, 100.0};
        spec.kaiserStart = isLong;
        bandlimit::RemezLowPassResult result;
        for (double stopWeight : stopWeights)
        {
            spec.stopWeight = stopWeight;
            result = bandlimit::DesignRemezLowPass(spec);
            spec.startReference = result.reference;
            if (verbose)
                std::fprintf(stderr, "  stop weight %g: %d iterations, %s\n", stopWeight, result.iterations,
                             result.converged ? "converged" : "not converged");
        }

        std::vector<float> half(result.halfKernel.size());
        for (std::size_t j = 0; j < half.size(); ++j)
            half[j] = static_cast<float>(result.halfKernel[j]);
        const Response response = Measure(half, cutoff);
        std::fprintf(stderr,
                     "level %d: %zu taps, %d iterations, %s, delta %.6g | gain(0) %.6f pass dev %.6g stop peak %.3g (%.1f dB)\n"
                     "  entries: %.9g %.9g %.9g %.9g ... last %.6g\n",
                     level, spec.tapCount, result.iterations, result.converged ? "converged" : "NOT converged",
                     result.deviation, response.gainAtZero, response.passDeviation, response.stopPeak,
                     20.0 * std::log10(response.stopPeak), static_cast<double>(half[0]), static_cast<double>(half[1]),
                     static_cast<double>(half[2]), static_cast<double>(half[3]), static_cast<double>(half.back()));
        kernels.push_back(std::move(half));
    }

    if (output.empty())
        return 0;

    std::ofstream file(output);
    file << "// Generated by tools/bandlimit-kernels: " << commandLine << "\n"
         << "// Do not edit. Equiripple (Parks-McClellan) low-pass half-kernels, centre tap first;\n"
         << "// level k: cut-off 2^-(k+1) of Nyquist, pass band to 0.9 of it (weight 1), stop band\n"
         << "// from 1.1 of it (weight 100). The long levels start from a Kaiser-window design and\n"
         << "// reach weight 100 through weights 1 and 10.\n\n"
         << "#include \"dsp/bandlimit/BandLimitHalfKernels.h\"\n\n"
         << "namespace Orvanta::dsp\n{\nnamespace\n{\n";
    for (std::size_t level = 0; level < kernels.size(); ++level)
    {
        file << "\nconstexpr float kLevel" << level << "[" << kernels[level].size() << "] = {";
        for (std::size_t j = 0; j < kernels[level].size(); ++j)
            file << (j % 6 == 0 ? "\n    " : " ") << FormatFloat(kernels[level][j]) << ",";
        file << "\n};\n";
    }
    file << "\n} // namespace\n\nconst std::array<std::span<const float>, kBandLimitLevelCount> BandLimitHalfKernels = {\n";
    for (std::size_t level = 0; level < kernels.size(); ++level)
        file << "    std::span<const float>(kLevel" << level << "),\n";
    file << "};\n\n} // namespace Orvanta::dsp\n";
    return file ? 0 : 1;
}
