#ifndef QTALLY_TESTS_SUPPORT_ENVIRONMENT_H_
#define QTALLY_TESTS_SUPPORT_ENVIRONMENT_H_

namespace qtally {

// Sets the environment variable `name` of the test process to `value`, or
// removes it when `value` is nullptr. (Windows keeps no variable with an
// empty value: there, "" removes it too.)
void setEnvironmentVariable(const char* name, const char* value);

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_ENVIRONMENT_H_
