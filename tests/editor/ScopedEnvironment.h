#pragma once

// An environment variable set (or, with a null value, removed) for the life of the object.

#include <cstdlib>
#include <memory>
#include <string>

namespace editortest
{
struct ScopedEnvironment
{
    ScopedEnvironment (const char* nameIn, const char* value) : name (nameIn)
    {
        if (const char* old = std::getenv (name))
            previous = std::make_unique<std::string> (old);
        set (name, value);
    }

    ~ScopedEnvironment() { set (name, previous != nullptr ? previous->c_str() : nullptr); }

    static void set (const char* variable, const char* value)
    {
#if defined(_WIN32)
        // An empty value removes the variable there.
        _putenv_s (variable, value != nullptr ? value : "");
#else
        if (value != nullptr)
            setenv (variable, value, 1);
        else
            unsetenv (variable);
#endif
    }

    const char* name;
    std::unique_ptr<std::string> previous;
};
} // namespace editortest
