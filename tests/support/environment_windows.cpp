/*
 * Sets or removes an environment variable through _putenv_s, which takes "" as removal.
 */
#include <stdlib.h>

#include "support/environment.h"

namespace qtally {

void setEnvironmentVariable(const char* name, const char* value) {
  _putenv_s(name, value == nullptr ? "" : value);
}

}  // namespace qtally
