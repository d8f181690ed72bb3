#pragma once
// Stands in for the third-party SFZ engine's entry points: our own engine,
// built on the sfzscan parser and libsndfile, behind the calls the SFZ players make.

#include "platform/sfzengine/SFZPlayerV31.h"

#include <cstdint>

namespace Orvanta::SfzEngine
{

// Every call taking an instance does nothing and answers false (or null) when
// the instance is null. Voice calls do nothing while no instrument is loaded.

// Stores the one process-wide callback run on each thread an instance starts.
bool SetThreadStartCallback(ThreadCallback callback, void* user);
// Null when the instance cannot be made.
SFZPlayerV31* Create(uint32_t voiceCount, uint32_t blockSize, uint32_t layersPerVoice);
void Destroy(SFZPlayerV31* instance);
bool SetDSPSettings(SFZPlayerV31* instance, double sampleRate, uint32_t blockSize, uint8_t flag);
// Synchronous on the calling thread; an empty path empties the instance and answers false.
bool Load(SFZPlayerV31* instance, const char* path);
bool StartVoice(SFZPlayerV31* instance, uint32_t voice, uint8_t note, uint8_t velocity);
bool VoiceNoteOff(SFZPlayerV31* instance, uint32_t voice);
bool EndVoice(SFZPlayerV31* instance, uint32_t voice);
bool IsVoiceFree(SFZPlayerV31* instance, uint32_t voice);
// voice -1 sets every voice; numbers of 2048 and above are ignored.
bool SetController(SFZPlayerV31* instance, int32_t voice, uint32_t number, float value);
bool SetVoicePitch(SFZPlayerV31* instance, uint32_t voice, float cents);
// Adds the voice's next frames into buffers[0] (left) and buffers[1] (right);
// false without an instrument or when frames is not a multiple of 4.
bool RenderVoice(SFZPlayerV31* instance, uint32_t voice, float** buffers, uint32_t frames);

} // namespace Orvanta::SfzEngine
