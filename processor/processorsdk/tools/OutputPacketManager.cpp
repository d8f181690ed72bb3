#include "processorsdk/tools/OutputPacketManager.h"

#include "basictools/CLog.h"
#include "basictools/LogStatements.h"

namespace Orvanta::Processor
{

void LogOutputPacketOverflow()
{
    ORV_LOG("audio_engine", CLog::kError, "OutputPacketManager buffer full : ", __FILE__, __LINE__);
}

} // namespace Orvanta::Processor
