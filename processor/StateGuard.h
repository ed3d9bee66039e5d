#pragma once

#include <cstddef>

// A check of a state blob before JUCE's value-tree reader sees it.
//
// JUCE's reader trusts the stream: it reserves storage for the announced number of children,
// allocates binary values of the announced size, recurses once per nesting level and loops as
// often as a count says, even after the bytes have run out. The guard walks the stream exactly as
// that reader would, without building anything, and accepts it only when the reader would find
// every byte it asks for inside the blob, every count and size is non-negative, every type and
// property name is non-empty and well-formed UTF-8 (JUCE would save any other name back without
// its terminator), and trees and arrays nest no deeper than maxNestingDepth. Each step of the walk
// consumes at least one byte, so the walk ends after at most as many steps as the blob has bytes.
// Bytes after the tree are ignored, as the reader ignores them.
namespace StateGuard
{
// Levels of child trees and nested arrays below the root; a parameter tree uses one.
inline constexpr int maxNestingDepth = 64;

bool isReadableTree (const void* data, size_t numBytes);
} // namespace StateGuard
