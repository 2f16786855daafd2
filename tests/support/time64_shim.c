/* The 64-bit time calls of a 32-bit GNU/Linux program, faked: preloaded
 * after the faketime library (LD_PRELOAD=libfaketime.so.1:this), which
 * fakes only the 32-bit calls time, clock_gettime and gettimeofday. A
 * program built with 64-bit time (qtally on armhf, Debian's i386 Wine under
 * which the 32-bit Windows build runs) calls __time64, __clock_gettime64 and
 * __gettimeofday64 instead, and a 32-bit faked time cannot go past January
 * 2038 anyway.
 *
 * So the real time clock is faked here, in 64 bits, from the faketime
 * library's own variable when it has the one form the tests use:
 * FAKETIME="@YYYY-MM-DD HH:MM:SS", optionally followed by " xRATE". The
 * clock starts at that local time at the first call and then runs RATE times
 * as fast as the real one. Every other clock, and every other form of
 * FAKETIME, goes to the 32-bit calls, and so to the faketime library; so
 * does __nanosleep64, which that library shortens at a faster clock.
 *
 * Not part of qtally: the CI legs of 32-bit systems build it with the
 * target's C compiler, for instance
 *
 *   arm-linux-gnueabihf-gcc -shared -fPIC -O2 -D_FILE_OFFSET_BITS=64 \
 *     -D_TIME_BITS=64 -o libqtally_time64.so time64_shim.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#if !defined(_TIME_BITS) || _TIME_BITS != 64
#error "build with -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64"
#endif

/* The 32-bit forms, as the faketime library takes them. */
struct timespec32 {
  int32_t tv_sec;
  int32_t tv_nsec;
};
typedef int (*clock_gettime32_fn)(clockid_t, struct timespec32*);
typedef int (*nanosleep32_fn)(const struct timespec32*, struct timespec32*);
/* With 64-bit time, struct timespec here is the 64-bit one. */
typedef int (*clock_gettime64_fn)(clockid_t, struct timespec*);

static pthread_once_t once = PTHREAD_ONCE_INIT;
static clock_gettime32_fn faked32; /* the faketime library's, or libc's */
static clock_gettime64_fn real64;  /* libc's own 64-bit call */
static nanosleep32_fn sleep32;     /* the faketime library's, or libc's */
static int faking;                 /* FAKETIME has the form above */
static int64_t fake_start;         /* seconds since 1970 the clock starts at */
static double rate = 1.0;
static struct timespec real_start;

static void start(void) {
  faked32 = (clock_gettime32_fn)dlsym(RTLD_DEFAULT, "clock_gettime");
  real64 = (clock_gettime64_fn)dlsym(RTLD_NEXT, "__clock_gettime64");
  sleep32 = (nanosleep32_fn)dlsym(RTLD_DEFAULT, "nanosleep");
  const char* text = getenv("FAKETIME");
  struct tm when;
  memset(&when, 0, sizeof when);
  int used = 0;
  if (real64 == NULL || text == NULL || text[0] != '@' ||
      sscanf(text + 1, "%d-%d-%d %d:%d:%d%n", &when.tm_year, &when.tm_mon, &when.tm_mday,
             &when.tm_hour, &when.tm_min, &when.tm_sec, &used) != 6) {
    return;
  }
  const char* rest = text + 1 + used;
  if (rest[0] == ' ' && rest[1] == 'x') {
    rate = strtod(rest + 2, NULL);
  } else if (rest[0] != '\0') {
    return;
  }
  when.tm_year -= 1900;
  when.tm_mon -= 1;
  when.tm_isdst = -1;
  fake_start = (int64_t)mktime(&when);
  real64(CLOCK_REALTIME, &real_start);
  faking = 1;
}

static int is_realtime(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

int __clock_gettime64(clockid_t clock, struct timespec* now) {
  pthread_once(&once, start);
  if (faking && is_realtime(clock)) {
    struct timespec real;
    if (real64(CLOCK_REALTIME, &real) != 0) return -1;
    const double elapsed = (double)(real.tv_sec - real_start.tv_sec) +
                           (double)(real.tv_nsec - real_start.tv_nsec) / 1e9;
    const double faked = elapsed * rate;
    int64_t seconds = (int64_t)faked;
    long nanoseconds = (long)((faked - (double)seconds) * 1e9);
    if (nanoseconds < 0) {
      seconds -= 1;
      nanoseconds += 1000000000L;
    }
    now->tv_sec = fake_start + seconds;
    now->tv_nsec = nanoseconds;
    return 0;
  }
  struct timespec32 narrow;
  if (faked32 == NULL || faked32(clock, &narrow) != 0) return -1;
  now->tv_sec = narrow.tv_sec;
  now->tv_nsec = narrow.tv_nsec;
  return 0;
}

int __gettimeofday64(struct timeval* now, void* zone) {
  (void)zone;
  struct timespec exact;
  if (__clock_gettime64(CLOCK_REALTIME, &exact) != 0) return -1;
  if (now != NULL) {
    now->tv_sec = exact.tv_sec;
    now->tv_usec = exact.tv_nsec / 1000;
  }
  return 0;
}

time_t __time64(time_t* now) {
  struct timespec exact;
  if (__clock_gettime64(CLOCK_REALTIME, &exact) != 0) return (time_t)-1;
  if (now != NULL) *now = exact.tv_sec;
  return exact.tv_sec;
}

int __nanosleep64(const struct timespec* wait, struct timespec* left) {
  pthread_once(&once, start);
  if (sleep32 == NULL) return -1;
  /* Waits of 68 years or more are cut short; no program here makes one. */
  struct timespec32 narrow = {wait->tv_sec > INT32_MAX ? INT32_MAX : (int32_t)wait->tv_sec,
                              (int32_t)wait->tv_nsec};
  struct timespec32 rest = {0, 0};
  const int result = sleep32(&narrow, &rest);
  if (left != NULL) {
    left->tv_sec = rest.tv_sec;
    left->tv_nsec = rest.tv_nsec;
  }
  return result;
}
