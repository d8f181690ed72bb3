#pragma once
// Instruments for SFZ master and player tests, and the between-blocks
// hand-over run until an engine's load has finished.

#include "platform/sfzengine/SfzTestKit.h"
#include "product/SFZMaster.h"

#include <chrono>
#include <string>
#include <thread>

namespace ProcessorTest
{

// One looping sine region over every key, centred on middle C.
inline std::string WriteLoopInstrument(ScratchHome& home, const std::string& name, double hz)
{
    EXPECT_TRUE(WriteSine(home.Path(name + "/tone.wav"), hz, 0.1));
    WriteText(home.Path(name + "/" + name + ".sfz"),
              "<region> sample=tone.wav loop_mode=loop_continuous pitch_keycenter=60 ampeg_release=0.01\n");
    return home.Path(name + "/" + name + ".sfz").string();
}

inline void SetPath(Orvanta::Processor::SFZMaster& master, uint32_t engine, const std::string& path)
{
    master.SetPath(engine, reinterpret_cast<const uint8_t*>(path.data()), static_cast<uint32_t>(path.size()));
}

// Runs the hand-over as the processor does between blocks until the engine
// has nothing pending and is idle; answers whether its load succeeded.
inline bool HandOverUntilIdle(Orvanta::Processor::SFZMaster& master, uint32_t engine)
{
    using Master = Orvanta::Processor::SFZMaster;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do
    {
        master.ApplyPendingLoads();
        if (!master.IsPathPending(engine) && master.GetLoadState(engine) == Master::kIdle)
            return master.IsLoaded(engine);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "load did not finish";
    return false;
}

} // namespace ProcessorTest
