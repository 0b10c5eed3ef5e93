#include "app/platform/shared_library.h"
#include "app/render/video_file.h"

namespace {

// Beside the program in the build, in its own folder once installed. Said
// when neither opens: why the one beside the program did not.
void* open_video_module(std::string* error)
{
    void* module = open_library_beside_program(ZARMUN_VIDEO_MODULE, error);
    if (module == nullptr) {
        std::string installedError; // not said: the build's own reason is
        module = open_library_beside_program(ZARMUN_VIDEO_MODULE_DIR "/" ZARMUN_VIDEO_MODULE, &installedError);
    }
    return module;
}

} // namespace

std::unique_ptr<VideoFile> load_video_file(std::string* error)
{
    // Opened once and never closed: its code backs every VideoFile it made.
    static std::string loadError;
    static void* const module = open_video_module(&loadError);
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
