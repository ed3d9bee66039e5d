# The editor's sources, compiled into the plug-in.
list(APPEND TAMBRO_PLUGIN_SOURCES editor/TambroEditor.cpp)
