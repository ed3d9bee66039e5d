# The UI kit's sources, compiled into the plug-in.
list(APPEND TAMBRO_PLUGIN_SOURCES
    ui/Theme.cpp
    ui/LabeledKnob.cpp
    ui/KyrLookAndFeel.cpp
    ui/MeterComponent.cpp)
