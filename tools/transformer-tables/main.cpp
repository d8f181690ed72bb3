// Generates the two transformer core tables of the saturation module from the
// core model in TransformerCore.h and reports how closely the patches follow
// the model.
//
//   transformer_tables --type mixbus|lfsat --output FILE
//
// Grid: x in cells between 0 and +-10^k (one segment per cell, so that every
// cell spans at most two decades of the driven input); y in uniform stretches
// with power-of-two steps, finest around zero and around the knee. The y range
// reaches the flux whose magnetising current exceeds the largest x, so the
// state cannot run past the table.

#include "PatchTable.h"
#include "TransformerCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

using transformer::Axis;
using transformer::CoreParameters;
using transformer::PatchTable;
using transformer::TransformerCore;
using transformer::UniformStretch;

struct Layout
{
    CoreParameters mCore;
    std::vector<double> mX;
    std::vector<UniformStretch> mY;
};

// 0 and +-10^k for k from lowest to highest in steps of two, then one more
// value above the top for the last cell.
std::vector<double> DecadeGrid(int lowest, int highest)
{
    std::vector<double> positive;
    for (int k = lowest; k <= highest; k += 2)
        positive.push_back(std::pow(10.0, k));
    std::vector<double> values;
    for (auto it = positive.rbegin(); it != positive.rend(); ++it)
        values.push_back(-*it);
    values.push_back(0.0);
    values.insert(values.end(), positive.begin(), positive.end());
    values.push_back(positive.back() * 10.0);
    return values;
}

// Stretches mirrored around zero: each entry (end, step) covers |y| up to end.
std::vector<UniformStretch> SymmetricStretches(const std::vector<std::pair<double, double>>& halves, double extra)
{
    std::vector<UniformStretch> stretches;
    double start = -halves.back().first;
    for (size_t k = halves.size(); k-- > 0;)
    {
        const double end = k > 0 ? -halves[k - 1].first : 0.0;
        const double step = halves[k].second;
        stretches.push_back({start, step, static_cast<uint32_t>(std::lround((end - start) / step))});
        start = end;
    }
    // The central stretch spans both sides of zero.
    stretches.back().mCells *= 2;
    for (size_t k = 1; k < halves.size(); ++k)
    {
        const double begin = halves[k - 1].first;
        const double step = halves[k].second;
        double end = halves[k].first;
        if (k + 1 == halves.size())
            end += extra;
        stretches.push_back({begin, step, static_cast<uint32_t>(std::lround((end - begin) / step))});
    }
    return stretches;
}

Layout MixBusLayout()
{
    return {transformer::MixBusCore(), DecadeGrid(-4, 6),
            SymmetricStretches({{0.03125, 1.0 / 512}, {0.125, 1.0 / 1024}, {6.0, 1.0 / 16}}, 1.0 / 16)};
}

Layout LowFrequencySaturationLayout()
{
    return {transformer::LowFrequencySaturationCore(), DecadeGrid(-5, 7),
            SymmetricStretches({{2.0, 1.0 / 32}, {80.0, 0.5}}, 0.5)};
}

double ClosedForm(const CoreParameters& core, double x, double y, double rate)
{
    const double a = 102.4 * rate;
    return ((y * a + x) / (1.0 / core.mFluxScale + a) - y) * rate * 1.0174193;
}

void Report(const Layout& layout, const PatchTable& table, const TransformerCore& core)
{
    const auto& xs = table.GetX().mValues;
    const auto& ys = table.GetY().mValues;
    const double c = layout.mCore.mFluxScale;
    std::printf("%s: %zu x values, %zu y values, %zu y segments\n", layout.mCore.mName.c_str(), xs.size(), ys.size(),
                table.GetY().mSegments.size());

    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double worstPatch = 0.0;
    for (int n = 0; n < 200000; ++n)
    {
        const size_t i = std::min<size_t>(static_cast<size_t>(unit(random) * (xs.size() - 2)), xs.size() - 3);
        const size_t j = std::min<size_t>(static_cast<size_t>(unit(random) * (ys.size() - 2)), ys.size() - 3);
        const double x = xs[i] + unit(random) * (xs[i + 1] - xs[i]);
        const double y = ys[j] + unit(random) * (ys[j + 1] - ys[j]);
        const double model = core.Rate(x, y);
        const double scale = transformer::kCoreGain * (std::abs(x) + std::abs(core.Current(y))) + 1e-12;
        worstPatch = std::max(worstPatch, std::abs(table.Evaluate(static_cast<float>(x), static_cast<float>(y)) - model) / scale);
    }
    std::printf("  largest patch error: %.3g of the terms' size\n", worstPatch);

    double worstSmall = 0.0;
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        for (int n = 0; n < 20000; ++n)
        {
            // Driven inputs from -60 dB to -26 dB, where the module starts to use the table.
            const double x = std::copysign(std::pow(10.0, -3.0 + 1.7 * unit(random)), unit(random) - 0.5);
            const double y = (unit(random) * 2.0 - 1.0) * 0.05 * c;
            const double scale = transformer::kCoreGain * (std::abs(x) + std::abs(y / c)) + 1e-12;
            const double error = std::abs(table.Evaluate(static_cast<float>(x), static_cast<float>(y)) -
                                          ClosedForm(layout.mCore, x, y, rate)) / scale;
            worstSmall = std::max(worstSmall, error);
        }
    }
    std::printf("  small signals, largest distance to the closed form: %.3g\n", worstSmall);

    const double yTop = ys[ys.size() - 2];
    std::printf("  current at the top flux %.4g: %.4g (largest x %.4g)\n", yTop, core.Current(yTop), xs[xs.size() - 2]);
    double steepest = 0.0;
    for (float y : ys)
        steepest = std::max(steepest, transformer::kCoreGain * core.CurrentSlope(y) / 44100.0);
    std::printf("  largest state feedback per sample at 44.1 kHz: %.3g\n", steepest);
}

} // namespace

int main(int argc, char** argv)
{
    std::string type;
    std::string output;
    for (int k = 1; k + 1 < argc; k += 2)
    {
        if (std::strcmp(argv[k], "--type") == 0)
            type = argv[k + 1];
        else if (std::strcmp(argv[k], "--output") == 0)
            output = argv[k + 1];
    }
    if ((type != "mixbus" && type != "lfsat") || output.empty())
    {
        std::fprintf(stderr, "usage: transformer_tables --type mixbus|lfsat --output FILE\n");
        return 2;
    }
    const Layout layout = type == "mixbus" ? MixBusLayout() : LowFrequencySaturationLayout();
    const TransformerCore core(layout.mCore);
    const PatchTable table(core, transformer::MakeCellAxis(layout.mX), transformer::MakeUniformAxis(layout.mY));
    Report(layout, table, core);
    if (!transformer::WriteFloats(output, table.Serialise()))
    {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
