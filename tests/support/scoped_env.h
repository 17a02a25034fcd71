// Sets an environment variable for the life of a test, then puts back what
// was there.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

struct ScopedEnv {
  std::string name;
  std::optional<std::string> saved;

  ScopedEnv(const char* n, const char* value) : name(n) {
    if (const char* old = std::getenv(n)) saved = old;
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (saved)
      setenv(name.c_str(), saved->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};
