/*
 * Workers claim file indices from one shared atomic counter, and each fulfils the promise of its
 * index, on whose future take() waits.
 */
#include "engine/vkutil/picture_decodes.h"

#include <utility>

namespace vkutil {

// Sizes `promised` from `this->files`, since the parameter of that name has been moved from by
// then.
PictureDecodes::PictureDecodes(std::vector<std::string> files, uint32_t largestSide, unsigned workerCount)
    : files(std::move(files)), largestSide(largestSide), promised(this->files.size())
{
    for (std::promise<DecodedPicture>& promise : promised) {
        results.push_back(promise.get_future());
    }
    for (unsigned worker = 0; worker < workerCount; ++worker) {
        workers.emplace_back([this] { decode_in_turn(); });
    }
}

PictureDecodes::~PictureDecodes()
{
    stopping = true;
    for (std::thread& worker : workers) {
        worker.join();
    }
}

DecodedPicture PictureDecodes::take(size_t index)
{
    return results.at(index).get();
}

void PictureDecodes::decode_in_turn()
{
    while (!stopping) {
        // The atomic increment hands an index to one worker only, so no promise is set twice.
        const size_t index = nextFile++;
        if (index >= files.size()) {
            return;
        }
        promised[index].set_value(decode_picture(files[index].c_str(), largestSide));
    }
}

} // namespace vkutil
