#pragma once
// The header of a cut recording, judged as the writer lays it out: RIFF 'AVI ', then LIST hdrl (avih,
// a LIST strl per stream holding its strh, its strf and its super index slot, then the odml slot),
// LIST INFO, JUNK up to the movi list, and LIST movi. A header is whole only when every size nests
// (each list's children end where the list says it ends), avih counts as many streams as there are
// strl lists, each with its strh and strf, and the movi list lies where the sizes before it put it.
//
// A list's size that disagrees with its children is proved from the layout: its children, walked by
// their own sizes, end where the next element its parent may hold begins; the size that says so is
// rewritten on completion. Nothing else is guessed: an unknown id, a child's size that runs past its
// list, or a movi list that is not where the sizes say make the header inconsistent, and the file is
// then left as it is. A file that ends before its first chunk could start, by the header's own sizes
// (with what it holds of the header consistent), holds nothing of the recording.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace morphex {

// The most of a file the header may take: a few kilobytes plus 4 KiB per stream for its super index.
constexpr size_t kAviHeadBytes = 1 << 20;

struct AviStream
{
    char tag[4] = {}; // its data chunks' id ("00dc", "01wb"); a video stream's may also end in "db"
    bool video = false;
    bool h264 = false;
    bool mpegAudio = false; // MP3 or MP2: the odml header counts its chunks among the frames
    int64_t strhPos = 0;    // the strh chunk's data
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t sampleSize = 0;
    int64_t superIndexPos = 0; // its super index slot's chunk header ("indx", or "JUNK" while unused)
    uint32_t superIndexSize = 0;
};

struct AviHeader
{
    int64_t totalFramesPos = 0; // avih dwTotalFrames
    int64_t odmlPos = 0;        // the odml slot's chunk header ("JUNK", or "LIST" once OpenDML)
    int64_t moviPos = 0;        // the first movi list's header
    std::vector<AviStream> streams;
    // List sizes proved wrong from the layout: the size field's offset and the size the layout gives.
    std::vector<std::pair<int64_t, uint32_t>> sizeFixes;
};

enum class HeaderVerdict
{
    Whole,
    EndsBeforeFirstChunk, // the file ends before its first chunk's header could be whole
    Inconsistent,         // not as the writer lays it out, or damaged beyond what the layout proves
};

// `head` holds the file's first `got` bytes (at most kAviHeadBytes) of `fileSize`.
HeaderVerdict readAviHeader(const uint8_t* head, size_t got, int64_t fileSize, AviHeader* header);

} // namespace morphex
