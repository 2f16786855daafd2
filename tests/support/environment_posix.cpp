/*
 * Sets or removes an environment variable with setenv and unsetenv.
 */
#include <stdlib.h>

#include "support/environment.h"

namespace qtally {

void setEnvironmentVariable(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    // The 1 replaces an existing value.
    setenv(name, value, 1);
  }
}

}  // namespace qtally
