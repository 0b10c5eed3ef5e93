#include "app/platform/shared_library.h"
#include "app/render/video_file.h"

std::unique_ptr<VideoFile> load_video_file(std::string* error)
{
    // Opened once and never closed: its code backs every VideoFile it made.
    static std::string loadError;
    static void* const module = open_library_beside_program(ZARMUN_VIDEO_MODULE, &loadError);
    if (module == nullptr) {
        *error = "the video encoder could not be loaded (" + loadError + ")";
        return nullptr;
    }
    const auto create = reinterpret_cast<CreateVideoFile>(library_symbol(module, create_video_file_symbol));
    if (create == nullptr) {
        *error = std::string("the video encoder module " ZARMUN_VIDEO_MODULE " has no ") + create_video_file_symbol;
        return nullptr;
    }
    return std::unique_ptr<VideoFile>(create());
}
