// dustline-render: the project's command-line test host for the DSP library.

#include "RenderJob.h"

#include <iostream>

int main(int argc, char** argv)
{
    using namespace Orvanta::RenderHost;
    RenderOptions options;
    try
    {
        options = ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
    }
    catch (const OptionError& failure)
    {
        std::cerr << "dustline-render: " << failure.what() << "\n\n" << UsageText();
        return 2;
    }
    if (options.mShowHelp)
    {
        std::cout << UsageText();
        return 0;
    }
    return RunRenderHost(options, std::cout, std::cerr);
}
