# The processor's sources, compiled into the plug-in.
list(APPEND TAMBRO_PLUGIN_SOURCES
    processor/FmDrumVoice.cpp
    processor/ParameterLayout.cpp
    processor/TambroProcessor.cpp
    processor/BlockRendering.cpp
    processor/DriveStage.cpp
    processor/ProcessorState.cpp
    processor/FactoryPresets.cpp
    processor/StateGuard.cpp)
