#include "platform/LateLibrary.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace platform {

bool LateLibrary::Open() {
    std::call_once(once_, [this] { open(); });
    return !functions_.empty();
}

void LateLibrary::open() {
    // Out of the global scope: libraries opened after it are not looked up through it.
    void* handle = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error_ = why ? why : soname_;
        return;
    }
    std::vector<void*> found;
    found.reserve(names_.size());
    for (const char* name : names_) {
        dlerror();
        void* function = dlsym(handle, name);
        if (!function) {
            error_ = std::string(soname_) + " has no " + name;
            dlclose(handle);
            return;
        }
        found.push_back(function);
    }
    functions_ = std::move(found);
}

void* LateLibrary::Function(std::size_t index) {
    if (!Open())
        qFatal("%s is needed but could not be opened: %s", soname_, error_.c_str());
    return functions_[index];
}

} // namespace platform
