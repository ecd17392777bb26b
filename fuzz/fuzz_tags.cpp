// The tag reader on any bytes (TagLib tells the kind by the content): names
// stay one line of sane length, and a cover is only ever a JPEG or PNG.
#include <cstdlib>

#include "InputFile.h"
#include "engine/tags/TagReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::InputFile file;
    const engine::ReadTags read = engine::readTags(file.hold(data, size));
    for (const std::string* s : {&read.tags.title, &read.tags.artist, &read.tags.album})
        if (s->size() > 1024 || s->find('\n') != std::string::npos) std::abort();
    if (read.art.empty() != read.artExtension.empty()) std::abort();
    if (!read.art.empty() && read.art[0] != 0xFF && read.art[0] != 0x89) std::abort();
    return 0;
}
