// simModelFile_t: what the simulated printer needs of a model file: its
// layers, their thickness, its length and height and its name.
//
// The system writes one model format itself (the empty model):
//   "$ 0 0 0 0 0 H W T NAME"   H height, W length, both in 10-micron units;
//                              T layer thickness in nanometres
//   "@ W" and "#"              once per layer
//   "" and "$"                 the end
// A text file without that header (a slicer's own output) is built as 100
// layers of 168000 nm named after the file title; the printer never needs
// the drawings themselves. Bytes that are no text (control bytes other than
// tab, CR and LF; 0x1A only at the very end) are no model at all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class simModelFile_t {
public:
    static constexpr std::int32_t maxLayers = 1999;  // the client keeps 2000 records, 0 included
    static constexpr std::int32_t defaultThickness = 168000;
    static constexpr std::int32_t fallbackLayers = 100;
    // Model files of real builds run to a few megabytes; a file larger than
    // this is no model and is not read into memory.
    static constexpr std::size_t maxFileBytes = 64u * 1024u * 1024u;

    std::wstring path;
    std::string name;           // narrow, as the model information carries it
    std::int32_t layers = 0;
    std::int32_t thickness = defaultThickness;  // nm
    std::int64_t length = 0;    // nm
    std::int64_t height = 0;    // nm
    std::int64_t fileSize = 0;  // bytes

    // Reads the file's bytes by its system path. Nothing when it cannot be
    // read, when it is larger than maxFileBytes, when it is no text or
    // when it describes no layer at all; more than 1999 layers are cut to
    // 1999.
    static std::optional<simModelFile_t> read(const std::wstring& path);
    // The same from the file's text (tests, and models the printer makes).
    static std::optional<simModelFile_t> parse(const std::string& text, const std::wstring& path);
};
