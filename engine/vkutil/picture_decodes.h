#pragma once
#include "engine/vkutil/picture_decoding.h"

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace vkutil {

// Picture files decoded on worker threads, in the order given, while the
// caller goes on with other work; each result is taken once, by its index.
// Destruction stops the decodes not begun yet and joins the workers, so a
// caller may leave at any point.
class PictureDecodes {
public:
    PictureDecodes(std::vector<std::string> files, uint32_t largestSide, unsigned workerCount);
    ~PictureDecodes();
    PictureDecodes(const PictureDecodes&) = delete;
    PictureDecodes& operator=(const PictureDecodes&) = delete;

    // Waits until file `index` is decoded.
    DecodedPicture take(size_t index);

private:
    void decode_in_turn();

    std::vector<std::string> files;
    uint32_t largestSide = 0;
    std::vector<std::promise<DecodedPicture>> promised;
    std::vector<std::future<DecodedPicture>> results;
    std::atomic<size_t> nextFile{0};
    std::atomic<bool> stopping{false};
    std::vector<std::thread> workers;
};

} // namespace vkutil
