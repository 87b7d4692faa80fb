// Preloaded into the whole-program tests: libraries are never unloaded. LeakSanitizer
// scans the globals of the modules still mapped when the program ends; a library that was
// unloaded before (Mesa's driver, which EGL closes when Qt's Wayland plugin ends) takes
// its globals with it, and what only they pointed at is reported as leaked, on a stack
// that names no module, so no suppression can match it.
extern "C" int dlclose(void*) {
    return 0;
}
