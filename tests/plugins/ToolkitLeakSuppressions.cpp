// The widget toolkit's session bus connection keeps a buffer for the life of the process; LeakSanitizer asks
// this hook for suppressions on top of the shared file.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1\n";
}
