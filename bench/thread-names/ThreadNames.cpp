// A library bench/editor-cpu preloads into the host it measures, so that every thread
// carries the start of its name. Linux keeps at most 15 characters of a thread's name and
// refuses a longer one whole, so "KX SpectrumAnalyser" would stay unnamed; cut to 15
// characters it shows as "KX SpectrumAnal", and the threads can be told apart.

#include <dlfcn.h>
#include <pthread.h>

#include <cstring>

extern "C" int pthread_setname_np (pthread_t thread, const char* name)
{
    using SetName = int (*) (pthread_t, const char*);
    static const auto setName = reinterpret_cast<SetName> (dlsym (RTLD_NEXT, "pthread_setname_np"));

    if (setName == nullptr)
        return 0;

    char shortName[16] {};
    std::strncpy (shortName, name, sizeof (shortName) - 1);
    return setName (thread, shortName);
}
