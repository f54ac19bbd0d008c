#include "core/pcm/PathResolver.h"

#include "core/pcm/OrvanePCMFileManager.h"
#include "platform/foundation/Bundle.h"

namespace vesk::bramel::PCM {

std::string PathResolver::ResolvePath(int index, const char* name) {
    if (name == nullptr) {
        return {};
    }
    if (const auto bundled = orvane::platform::foundation::Bundle::pathForResource(name, "")) {
        return bundled->string();
    }
    return OrvanePCMFileManager::resolveSharedPCMFilePath(std::string(name), index).value_or(std::string());
}

std::string PathResolver::ResolveTundrelPath() {
    return OrvanePCMFileManager::expansionTundrelDirectory().value_or(std::string());
}

} // namespace vesk::bramel::PCM
