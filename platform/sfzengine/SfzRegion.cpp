#include "platform/sfzengine/SfzRegion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace Orvanta::SfzEngine
{

namespace
{

using Result = SfzRegion::OpcodeResult;

bool ParseNumber(std::string_view text, double& out)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

Result SetFloat(std::string_view text, float& field, double min, double max)
{
    double value = 0.0;
    if (!ParseNumber(text, value))
        return Result::kBadValue;
    field = static_cast<float>(std::clamp(value, min, max));
    return Result::kApplied;
}

Result SetInteger(std::string_view text, int64_t& field, double min, double max)
{
    double value = 0.0;
    if (!ParseNumber(text, value))
        return Result::kBadValue;
    field = static_cast<int64_t>(std::clamp(value, min, max));
    return Result::kApplied;
}

Result SetByte(std::string_view text, uint8_t& field, bool isKey)
{
    int32_t key = 0;
    if (isKey)
    {
        if (!ParseKey(text, key))
            return Result::kBadValue;
    }
    else
    {
        double value = 0.0;
        if (!ParseNumber(text, value))
            return Result::kBadValue;
        key = static_cast<int32_t>(std::clamp(value, 0.0, 127.0));
    }
    field = static_cast<uint8_t>(std::clamp(key, 0, 127));
    return Result::kApplied;
}

Result SetSequence(std::string_view text, uint32_t& field)
{
    int64_t value = 0;
    const Result result = SetInteger(text, value, 1.0, 100.0);
    if (result == Result::kApplied)
        field = static_cast<uint32_t>(value);
    return result;
}

constexpr double kMaxFrame = 1.0e15;

} // namespace

bool ParseKey(std::string_view text, int32_t& key)
{
    double number = 0.0;
    if (ParseNumber(text, number))
    {
        if (number < -1.0 || number > 127.0)
            return false;
        key = static_cast<int32_t>(number);
        return true;
    }
    if (text.size() < 2)
        return false;
    static constexpr int32_t kSemitones[] = {9, 11, 0, 2, 4, 5, 7};
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (letter < 'a' || letter > 'g')
        return false;
    int32_t semitone = kSemitones[letter - 'a'];
    text.remove_prefix(1);
    if (text.front() == '#')
    {
        ++semitone;
        text.remove_prefix(1);
    }
    else if (text.front() == 'b' && text.size() > 1)
    {
        --semitone;
        text.remove_prefix(1);
    }
    int32_t octave = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), octave);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    const int64_t value = static_cast<int64_t>(octave + 1) * 12 + semitone;
    if (value < 0 || value > 127)
        return false;
    key = static_cast<int32_t>(value);
    return true;
}

SfzRegion::OpcodeResult SfzRegion::ApplyOpcode(std::string_view name, std::string_view value)
{
    if (name == "sample")
    {
        mSample = value;
        return Result::kApplied;
    }
    if (name == "lokey")
        return SetByte(value, mLoKey, true);
    if (name == "hikey")
        return SetByte(value, mHiKey, true);
    if (name == "key")
    {
        const Result result = SetByte(value, mLoKey, true);
        if (result == Result::kApplied)
        {
            mHiKey = mLoKey;
            mKeyCenter = mLoKey;
        }
        return result;
    }
    if (name == "lovel")
        return SetByte(value, mLoVel, false);
    if (name == "hivel")
        return SetByte(value, mHiVel, false);
    if (name == "pitch_keycenter")
    {
        int32_t key = 0;
        if (!ParseKey(value, key))
            return Result::kBadValue;
        mKeyCenter = static_cast<float>(key);
        return Result::kApplied;
    }
    if (name == "pitch_keytrack")
        return SetFloat(value, mKeyTrack, -1200.0, 1200.0);
    if (name == "transpose")
        return SetFloat(value, mTranspose, -127.0, 127.0);
    if (name == "tune" || name == "pitch")
        return SetFloat(value, mTune, -9600.0, 9600.0);
    if (name == "volume")
        return SetFloat(value, mVolume, -144.0, 48.0);
    if (name == "pan")
        return SetFloat(value, mPan, -100.0, 100.0);
    if (name == "amp_veltrack")
        return SetFloat(value, mAmpVelTrack, -100.0, 100.0);
    if (name == "offset")
    {
        int64_t offset = 0;
        const Result result = SetInteger(value, offset, 0.0, kMaxFrame);
        mOffset = static_cast<uint64_t>(offset);
        return result;
    }
    if (name == "end")
        return SetInteger(value, mEnd, -1.0, kMaxFrame);
    if (name == "loop_mode" || name == "loopmode")
    {
        if (value == "no_loop")
            mLoopMode = LoopMode::kNoLoop;
        else if (value == "one_shot")
            mLoopMode = LoopMode::kOneShot;
        else if (value == "loop_continuous")
            mLoopMode = LoopMode::kContinuous;
        else if (value == "loop_sustain")
            mLoopMode = LoopMode::kSustain;
        else
            return Result::kBadValue;
        mLoopModeGiven = true;
        return Result::kApplied;
    }
    if (name == "loop_start" || name == "loopstart")
        return SetInteger(value, mLoopStart, 0.0, kMaxFrame);
    if (name == "loop_end" || name == "loopend")
        return SetInteger(value, mLoopEnd, 0.0, kMaxFrame);
    if (name == "trigger")
    {
        if (value == "attack")
            mTrigger = Trigger::kAttack;
        else if (value == "release" || value == "release_key")
            mTrigger = Trigger::kRelease;
        else if (value == "first")
            mTrigger = Trigger::kFirst;
        else if (value == "legato")
            mTrigger = Trigger::kLegato;
        else
            return Result::kBadValue;
        return Result::kApplied;
    }
    if (name == "ampeg_delay")
        return SetFloat(value, mAmpEnvelope.mDelay, 0.0, 100.0);
    if (name == "ampeg_attack")
        return SetFloat(value, mAmpEnvelope.mAttack, 0.0, 100.0);
    if (name == "ampeg_hold")
        return SetFloat(value, mAmpEnvelope.mHold, 0.0, 100.0);
    if (name == "ampeg_decay")
        return SetFloat(value, mAmpEnvelope.mDecay, 0.0, 100.0);
    if (name == "ampeg_sustain")
        return SetFloat(value, mAmpEnvelope.mSustain, 0.0, 100.0);
    if (name == "ampeg_release")
        return SetFloat(value, mAmpEnvelope.mRelease, 0.0, 100.0);
    if (name == "group")
        return SetInteger(value, mGroup, -1.0e9, 1.0e9);
    if (name == "off_by")
        return SetInteger(value, mOffBy, -1.0e9, 1.0e9);
    if (name == "seq_length")
        return SetSequence(value, mSeqLength);
    if (name == "seq_position")
        return SetSequence(value, mSeqPosition);
    return Result::kUnknown;
}

void SfzRegion::FitToSample(const SfzSample& sample)
{
    mData = &sample;
    const auto last = static_cast<int64_t>(sample.mFrames) - 1;
    mEnd = mEnd < 0 ? last : std::min(mEnd, last);
    mOffset = std::min<uint64_t>(mOffset, static_cast<uint64_t>(std::max<int64_t>(mEnd, 0)));
    // Loop points given without a mode make the region loop.
    if (!mLoopModeGiven && (mLoopStart >= 0 || mLoopEnd >= 0))
        mLoopMode = LoopMode::kContinuous;
    mLoopEnd = mLoopEnd < 0 ? mEnd : std::min(mLoopEnd, mEnd);
    mLoopStart = std::clamp<int64_t>(mLoopStart, 0, std::max<int64_t>(mLoopEnd, 0));
}

} // namespace Orvanta::SfzEngine
