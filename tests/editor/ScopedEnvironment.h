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
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous != nullptr)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

    const char* name;
    std::unique_ptr<std::string> previous;
};
} // namespace editortest
