#include "basictools/PerfMeasure.h"

#include "basictools/PerfLogger.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <thread>

namespace Orvanta
{

namespace
{

constexpr const char* kUnitNames[] = {"ns", "us", "ms"};

// Glyphs from empty to full, in UTF-8.
const std::vector<std::string> kGlyphSets[] = {
    {" ", "\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"},
    {" ", "\u2591", "\u2592", "\u2593", "\u2588"},
    {" ", "_", ".", ":", "!", "|"},
};

std::string Repeat(const std::string& text, size_t count)
{
    std::string result;
    result.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

// Centred in width, the odd space on the left.
std::string Centre(const std::string& text, size_t width)
{
    const size_t padding = width > text.size() ? width - text.size() : 0;
    return std::string((padding + 1) / 2, ' ') + text + std::string(padding / 2, ' ');
}

std::string RightAlign(const std::string& text, size_t width)
{
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// min + (max - min) * part / whole without overflow; min <= max.
int64_t Interpolate(int64_t min, int64_t max, int64_t part, int64_t whole)
{
    const unsigned __int128 span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
    const uint64_t offset = static_cast<uint64_t>(span * static_cast<uint64_t>(part) / static_cast<uint64_t>(whole));
    return static_cast<int64_t>(static_cast<uint64_t>(min) + offset);
}

} // namespace

void PerfStageStats::Reset(bool ratioMode)
{
    mRatioMode = ratioMode;
    if (ratioMode)
    {
        mMinimum.mRatio = DBL_MAX;
        mMaximum.mRatio = 0.0;
        mSum.mRatio = 0.0;
    }
    else
    {
        mMinimum.mNanoseconds = INT64_MAX;
        mMaximum.mNanoseconds = 0;
        mSum.mNanoseconds = 0;
    }
    mCountA = 0;
    mCountB = 0;
}

PerfMeasure::PerfMeasure(std::vector<std::string> stageNames, PerfLogger& logger)
    : mCurrentBuffer(&logger.mCurrentBuffer),
      mStages(stageNames.size()),
      // The counter is the steady clock, whose period is known exactly.
      mMicrosecondsPerTick(1e6 * std::chrono::steady_clock::period::num / std::chrono::steady_clock::period::den),
      mEnabled(logger.mEnabled)
{
    for (size_t i = 0; i < stageNames.size(); ++i)
        mStages[i].mName = std::move(stageNames[i]);
    for (auto& stats : mStats)
        stats.resize(mStages.size());
}

PerfMeasure::~PerfMeasure()
{
    mLoggerRef->RemoveMeasure(this);
}

void PerfMeasure::SetBudget(uint32_t stage, int64_t budget)
{
    if (stage >= mStages.size())
        return;
    mActiveWriters.fetch_add(1);
    PerfStageStats& stats = mStats[mCurrentBuffer->load()][stage];
    const int64_t previous = mStages[stage].mBudget.load(std::memory_order_relaxed);
    if (previous > 0 && budget <= 0)
        stats.Reset(false);
    else if (previous <= 0 && budget > 0)
        stats.Reset(true);
    mStages[stage].mBudget.store(budget, std::memory_order_relaxed);
    mActiveWriters.fetch_sub(1, std::memory_order_release);
}

void PerfMeasure::Record(uint32_t stage, int64_t duration)
{
    if (stage >= mStages.size())
        return;
    PerfStage& record = mStages[stage];
    if (mEnabled)
    {
        mActiveWriters.fetch_add(1);
        const int buffer = mCurrentBuffer->load();
        PerfStageStats& stats = mStats[buffer][stage];
        const int64_t budget = record.mBudget.load(std::memory_order_relaxed);
        const bool ratioMode = budget > 0;
        // The buffer may have been reset for the other mode just before a
        // budget change.
        if (stats.mRatioMode != ratioMode)
            stats.Reset(ratioMode);

        const bool histogram = mHistogramOn && mHistogramStage == static_cast<int32_t>(stage);
        int bin = -1;
        if (!ratioMode)
        {
            stats.mMinimum.mNanoseconds = std::min(stats.mMinimum.mNanoseconds, duration);
            stats.mMaximum.mNanoseconds = std::max(stats.mMaximum.mNanoseconds, duration);
            stats.mSum.mNanoseconds += duration;
            ++stats.mCountA;
            if (histogram)
                bin = HistogramBin(duration);
        }
        else
        {
            if (duration > budget)
                ++stats.mCountA;
            const double ratio = static_cast<double>(duration) / static_cast<double>(budget);
            stats.mSum.mRatio += ratio;
            stats.mMinimum.mRatio = std::min(stats.mMinimum.mRatio, ratio);
            stats.mMaximum.mRatio = std::max(stats.mMaximum.mRatio, ratio);
            ++stats.mCountB;
            if (histogram)
                bin = HistogramBin(ratio);
        }
        if (bin >= 0)
            ++mBins[buffer][bin];
        mActiveWriters.fetch_sub(1, std::memory_order_release);
    }
    record.mStartTick = 0;
    record.mAccumulated = 0;
}

int PerfMeasure::HistogramBin(int64_t duration) const
{
    const HistogramSettings& h = mHistogram;
    if (duration < h.mMinDuration)
        return kBelowMinimumBin;
    if (duration >= h.mMaxDuration)
        return kAboveMaximumBin;
    // min <= duration < max, so both differences are exact as unsigned values.
    const uint64_t offset = static_cast<uint64_t>(duration) - static_cast<uint64_t>(h.mMinDuration);
    const uint64_t span = static_cast<uint64_t>(h.mMaxDuration) - static_cast<uint64_t>(h.mMinDuration);
    const uint64_t bars = static_cast<uint64_t>(h.mNbBars);
    if (span <= UINT64_MAX / bars)
        return static_cast<int>(offset * bars / span);
    return static_cast<int>(static_cast<unsigned __int128>(offset) * bars / span);
}

int PerfMeasure::HistogramBin(double ratio) const
{
    const HistogramSettings& h = mHistogram;
    if (ratio < h.mMinRatio)
        return kBelowMinimumBin;
    if (ratio >= h.mMaxRatio)
        return kAboveMaximumBin;
    const double position = (ratio - h.mMinRatio) * h.mNbBars / (static_cast<double>(h.mMaxRatio) - h.mMinRatio);
    return std::min(static_cast<int>(position), h.mNbBars - 1);
}

void PerfMeasure::SwitchHistogramOn(int32_t stage, const PerfLogger& logger)
{
    mHistogramStage = stage;
    mHistogramOn = true;
    HistogramSettings& h = mHistogram;
    h.mNbBars = std::clamp(logger.mHistoNbBars, 1, PerfLoggerConf::kMaxBars);
    h.mHeight = std::max(logger.mHistoHeight, 1);
    h.mMinDuration = logger.mHistoMinDuration;
    h.mMaxDuration = logger.mHistoMaxDuration;
    h.mMinRatio = logger.mHistoMinRatio;
    h.mMaxRatio = logger.mHistoMaxRatio;
    h.mCharset = std::clamp(logger.mHistoCharset, 0, 2);
    if (h.mMinRatio > h.mMaxRatio)
        std::swap(h.mMinRatio, h.mMaxRatio);
    else if (h.mMinRatio == h.mMaxRatio)
        h.mMaxRatio = h.mMinRatio + 1.f;
    if (h.mMaxDuration < h.mMinDuration)
        std::swap(h.mMinDuration, h.mMaxDuration);
    else if (h.mMaxDuration == h.mMinDuration)
        h.mMaxDuration = h.mMinDuration + 1;
    mBins[mCurrentBuffer->load()].fill(0);
    // Terminals here take UTF-8 output as it is: no code page to switch.
}

void PerfMeasure::ResetBuffer(int buffer)
{
    for (size_t i = 0; i < mStages.size(); ++i)
        mStats[buffer][i].Reset(mStages[i].mBudget.load(std::memory_order_relaxed) > 0);
    mBins[buffer].fill(0);
}

size_t PerfMeasure::GetLongestStageName()
{
    std::lock_guard<std::mutex> lock(mLock);
    size_t longest = 0;
    for (const PerfStage& stage : mStages)
        longest = std::max(longest, stage.mName.size());
    return longest;
}

bool PerfMeasure::Report(std::ostream& out, int buffer, size_t nameWidth, bool colours)
{
    std::lock_guard<std::mutex> lock(mLock);
    while (mActiveWriters.load() != 0)
        std::this_thread::yield();

    auto displayed = [this](int64_t nanoseconds) {
        for (int step = 0; step < mDisplayUnit; ++step)
            nanoseconds /= 1000;
        return std::to_string(nanoseconds) + kUnitNames[mDisplayUnit];
    };

    bool printed = false;
    for (size_t i = 0; i < mStages.size(); ++i)
    {
        const PerfStageStats& stats = mStats[buffer][i];
        const std::string& name = mStages[i].mName;
        std::ostringstream line;
        if (stats.mRatioMode)
        {
            if (stats.mCountB == 0)
                continue;
            const double maximum = stats.mMaximum.mRatio;
            const char* colour = "";
            const char* reset = "";
            if (colours)
            {
                reset = "\033[0m";
                if (maximum >= 1.0)
                    colour = "\033[1;31m";
                else if (maximum >= 0.4)
                    colour = "\033[1;33m";
                else if (maximum >= 0.1)
                    colour = "\033[1;32m";
            }
            line << std::fixed << std::setprecision(1) << std::setfill(' ');
            line << colour << std::left << std::setw(static_cast<int>(nameWidth)) << name << reset << std::right
                 << "| Avg: " << std::setw(4) << stats.mSum.mRatio / stats.mCountB * 100.0
                 << "%, Min: " << std::setw(4) << stats.mMinimum.mRatio * 100.0 << "%, Max: " << colour
                 << std::setw(4) << maximum * 100.0 << reset << "%. >100%: " << stats.mCountA
                 << ", N: " << stats.mCountB << ".\n";
        }
        else
        {
            if (stats.mCountA == 0)
                continue;
            line << std::left << std::setw(static_cast<int>(nameWidth)) << name << "| Avg: "
                 << displayed(stats.mSum.mNanoseconds / stats.mCountA)
                 << ", Min: " << displayed(stats.mMinimum.mNanoseconds)
                 << ", Max: " << displayed(stats.mMaximum.mNanoseconds) << ", N: " << stats.mCountA << ".\n";
        }
        out << line.str();
        printed = true;
        if (mHistogramOn && mHistogramStage == static_cast<int32_t>(i))
            WriteHistogram(out, buffer);
    }
    return printed;
}

void PerfMeasure::WriteHistogram(std::ostream& out, int buffer)
{
    const auto& bins = mBins[buffer];
    const int32_t largest = *std::max_element(bins.begin(), bins.end());
    if (largest <= 0)
        return;

    const HistogramSettings& h = mHistogram;
    const std::vector<std::string>& glyphs = kGlyphSets[h.mCharset];
    const int32_t glyphCount = static_cast<int32_t>(glyphs.size());
    const std::string& name = mStages[mHistogramStage].mName;
    if (!name.empty())
        out << name << ":\n";

    const int32_t rows = std::min(largest, h.mHeight);
    const int32_t perRow = largest / rows;

    const bool ratioMode = mStats[buffer][mHistogramStage].mRatioMode;
    auto ratioLabel = [](double ratio) { return std::to_string(std::lround(ratio * 100.0)); };
    auto durationLabel = [this](int64_t nanoseconds) {
        for (int step = 0; step < mDisplayUnit; ++step)
            nanoseconds /= 1000;
        return std::to_string(nanoseconds);
    };
    const std::string unitLabel = ratioMode ? "%" : kUnitNames[mDisplayUnit];
    const std::string minLabel = ratioMode ? ratioLabel(h.mMinRatio) : durationLabel(h.mMinDuration);
    const std::string maxLabel = ratioMode ? ratioLabel(h.mMaxRatio) : durationLabel(h.mMaxDuration);
    const size_t width = std::max(minLabel.size(), maxLabel.size());
    const size_t margin = std::max(std::to_string(largest).size() + 1, unitLabel.size() + 2);

    auto cell = [&](int32_t count, int32_t row) {
        const int32_t value = count - row * perRow;
        int32_t glyph = 0;
        if (value <= 0)
            glyph = 0;
        else if (value >= perRow)
            glyph = glyphCount - 1;
        else
        {
            glyph = glyphCount * value / perRow;
            if (row == 0)
                glyph = std::max(glyph, 1);
        }
        return Repeat(glyphs[glyph], width);
    };

    for (int32_t row = rows - 1; row >= 0; --row)
    {
        out << RightAlign(row == rows - 1 ? std::to_string(largest) + "|" : "|", margin);
        out << cell(bins[kBelowMinimumBin], row);
        for (int32_t bar = 0; bar < h.mNbBars; ++bar)
            out << " " << cell(bins[bar], row);
        out << " " << cell(bins[kAboveMaximumBin], row) << "|\n";
    }

    out << RightAlign(unitLabel + " |", margin);
    out << std::string((width + 1) / 2 + (width % 2 == 0 ? 1 : 0), ' ');
    for (int32_t bar = 0; bar < h.mNbBars; ++bar)
    {
        const std::string label =
            ratioMode ? ratioLabel((static_cast<double>(h.mMaxRatio) - h.mMinRatio) * bar / h.mNbBars + h.mMinRatio)
                      : durationLabel(Interpolate(h.mMinDuration, h.mMaxDuration, bar, h.mNbBars));
        out << Centre(label, width) << " ";
    }
    out << Centre(maxLabel, width) << std::string((width + 1) / 2, ' ') << "|\n";
}

} // namespace Orvanta
