#include "platform/sfzengine/SfzEngine.h"

#include "basictools/LogStatements.h"

#include <exception>

namespace Orvanta::SfzEngine
{

bool SetThreadStartCallback(ThreadCallback callback, void* user)
{
    SFZPlayerV31::SetThreadCallback(callback, user);
    return true;
}

SFZPlayerV31* Create(uint32_t voiceCount, uint32_t blockSize, uint32_t layersPerVoice)
{
    try
    {
        return new SFZPlayerV31(voiceCount, blockSize, layersPerVoice);
    }
    catch (const std::exception& error)
    {
        ORV_LOG("sfz_engine", CLog::kError, "SFZ engine instance not created: ", error.what());
    }
    return nullptr;
}

void Destroy(SFZPlayerV31* instance)
{
    delete instance;
}

bool SetDSPSettings(SFZPlayerV31* instance, double sampleRate, uint32_t /*blockSize*/, uint8_t /*flag*/)
{
    if (instance == nullptr)
        return false;
    instance->SetDSPSettings(sampleRate);
    return true;
}

bool Load(SFZPlayerV31* instance, const char* path)
{
    return instance != nullptr && instance->Load(path);
}

bool StartVoice(SFZPlayerV31* instance, uint32_t voice, uint8_t note, uint8_t velocity)
{
    if (instance == nullptr)
        return false;
    instance->StartVoice(voice, note, velocity);
    return true;
}

bool VoiceNoteOff(SFZPlayerV31* instance, uint32_t voice)
{
    if (instance == nullptr)
        return false;
    instance->NoteOff(voice);
    return true;
}

bool EndVoice(SFZPlayerV31* instance, uint32_t voice)
{
    if (instance == nullptr)
        return false;
    instance->EndVoice(voice);
    return true;
}

bool IsVoiceFree(SFZPlayerV31* instance, uint32_t voice)
{
    return instance != nullptr && instance->IsVoiceFree(voice);
}

bool SetController(SFZPlayerV31* instance, int32_t voice, uint32_t number, float value)
{
    if (instance == nullptr)
        return false;
    instance->SetController(voice, number, value);
    return true;
}

bool SetVoicePitch(SFZPlayerV31* instance, uint32_t voice, float cents)
{
    if (instance == nullptr)
        return false;
    instance->SetVoicePitch(voice, cents);
    return true;
}

bool RenderVoice(SFZPlayerV31* instance, uint32_t voice, float** buffers, uint32_t frames)
{
    return instance != nullptr && instance->RenderVoice(voice, buffers, frames);
}

} // namespace Orvanta::SfzEngine
