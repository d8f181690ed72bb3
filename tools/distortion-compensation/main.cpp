// Derives the loudness compensation tables of the distortion curves.
//
//   distortion_compensation --anchors anchor-rows.csv --output DistortionCompensationTables.cpp
//       [--shape 0.8] [--level -15.84] [--pairs 100000]
//
// For every curve and every drive from -60 to +60 dB in 3 dB steps it measures
// the level lost or gained by the curve on the test signal (LoudnessMatch.h).
// Curves with a full row in the anchor file keep that row. For the others the
// measurement gives the shape of the table, and the anchor values at -60, -30,
// 0, +30 and +60 dB are kept exactly: the differences between anchors and
// measurement at -30, 0, +30 and +60 dB are interpolated linearly in between
// and added, the difference at -30 dB also down to -57 dB. The -60 dB anchor
// stands alone: in the full rows only the first entry leaves the measured
// line, the next ones follow it. The report on standard output shows how far
// the measurement lies from every anchor.

#include "LoudnessMatch.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int kCurves = 16;
constexpr int kSteps = 41;
constexpr std::array<int, 5> kAnchorDrives = {-60, -30, 0, 30, 60};

struct Anchors
{
    std::map<int, std::array<double, 5>> mRows;
    std::map<int, std::array<double, kSteps>> mFull;
};

bool ReadAnchors(const std::string& path, Anchors& anchors)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#' || line.rfind("curve", 0) == 0)
            continue;
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, ','))
            fields.push_back(field);
        if (fields[0] == "full")
        {
            if (fields.size() != 2 + kSteps)
                return false;
            std::array<double, kSteps>& row = anchors.mFull[std::stoi(fields[1])];
            for (int i = 0; i < kSteps; ++i)
                row[i] = std::stod(fields[2 + i]);
        }
        else
        {
            if (fields.size() != 1 + kAnchorDrives.size())
                return false;
            std::array<double, 5>& row = anchors.mRows[std::stoi(fields[0])];
            for (size_t i = 0; i < kAnchorDrives.size(); ++i)
                row[i] = std::stod(fields[1 + i]);
        }
    }
    return anchors.mRows.size() == kCurves;
}

int DriveAt(int step)
{
    return -60 + 3 * step;
}

} // namespace

int main(int argc, char** argv)
{
    std::string anchorPath;
    std::string outputPath;
    DistortionCompensation::TestSignal settings;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--anchors")
            anchorPath = argv[i + 1];
        else if (option == "--output")
            outputPath = argv[i + 1];
        else if (option == "--shape")
            settings.mShape = std::atof(argv[i + 1]);
        else if (option == "--level")
            settings.mLevelDb = std::atof(argv[i + 1]);
        else if (option == "--pairs")
            settings.mPairs = static_cast<uint32_t>(std::atol(argv[i + 1]));
    }
    Anchors anchors;
    if (anchorPath.empty() || outputPath.empty() || !ReadAnchors(anchorPath, anchors))
    {
        std::cerr << "usage: distortion_compensation --anchors FILE --output FILE [--shape S] [--level DB] "
                     "[--pairs N]\n(the anchor file needs one row per curve)\n";
        return 1;
    }

    const std::vector<float> signal = DistortionCompensation::MakeTestSignal(settings);
    std::array<std::array<double, kSteps>, kCurves> tables{};

    std::printf("Measured minus anchor, dB (drives -60 -30 0 +30 +60):\n");
    for (int curve = 0; curve < kCurves; ++curve)
    {
        std::array<double, kSteps> measured{};
        for (int step = 0; step < kSteps; ++step)
            measured[step] = DistortionCompensation::CompensationFor(signal, curve, DriveAt(step));
        const std::array<double, 5>& row = anchors.mRows[curve];
        std::array<double, 5> residual{};
        std::printf("curve %2d:", curve);
        for (size_t j = 0; j < kAnchorDrives.size(); ++j)
        {
            residual[j] = row[j] - measured[(kAnchorDrives[j] + 60) / 3];
            std::printf(" %+8.2f", -residual[j]);
        }

        const auto full = anchors.mFull.find(curve);
        if (full != anchors.mFull.end())
        {
            double worst = 0.0;
            int worstDrive = 0;
            for (int step = 1; step < kSteps; ++step)
                if (std::isfinite(measured[step]) && std::fabs(measured[step] - full->second[step]) > worst)
                {
                    worst = std::fabs(measured[step] - full->second[step]);
                    worstDrive = DriveAt(step);
                }
            std::printf("   full row kept; above -60 dB the measurement is within %.2f dB (worst at %+d dB)",
                        worst, worstDrive);
            tables[curve] = full->second;
        }
        else
        {
            for (int step = 0; step < kSteps; ++step)
            {
                if (!std::isfinite(measured[step]))
                {
                    std::fprintf(stderr, "curve %d leaves nothing of the test signal at %d dB\n", curve,
                                 DriveAt(step));
                    return 1;
                }
                double correction = residual[0];
                if (step > 0 && step <= 10)
                    correction = residual[1];
                else if (step > 10)
                {
                    const size_t segment = std::min<size_t>(static_cast<size_t>(step / 10), 3);
                    const double t = (step - 10.0 * segment) / 10.0;
                    correction = residual[segment] + (residual[segment + 1] - residual[segment]) * t;
                }
                tables[curve][step] = measured[step] + correction;
            }
        }
        std::printf("\n");
    }

    std::ofstream out(outputPath);
    if (!out)
    {
        std::cerr << "cannot write " << outputPath << "\n";
        return 1;
    }
    char options[160];
    std::snprintf(options, sizeof(options), "--shape %g --level %g --pairs %u", settings.mShape, settings.mLevelDb,
                  settings.mPairs);
    out << "// Generated by tools/distortion-compensation, do not edit:\n"
        << "//   distortion_compensation --anchors tools/distortion-compensation/anchor-rows.csv\n"
        << "//       --output processor/tables/DistortionCompensationTables.cpp " << options << "\n\n"
        << "#include \"tables/DistortionCompensationTables.h\"\n\n"
        << "namespace Orvanta::dsp\n{\n\n"
        << "const std::array<std::array<float, kCompensationTableLength>, 16> DistortionCompensationTables{{\n";
    for (int curve = 0; curve < kCurves; ++curve)
    {
        out << "    // Curve " << curve << "\n    {";
        for (int step = 0; step <= kSteps; ++step)
        {
            char value[32];
            std::snprintf(value, sizeof(value), "%.3ff", tables[curve][std::min(step, kSteps - 1)]);
            out << (step == 0 ? "" : (step % 8 == 0 ? ",\n     " : ", ")) << value;
        }
        out << "},\n";
    }
    out << "}};\n\n} // namespace Orvanta::dsp\n";
    return 0;
}
