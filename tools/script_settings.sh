# Settings the build and test scripts share; sourced by them (run, web/build.sh,
# web/build-deps.sh, fuzz/run, tests/reliability/run_sanitized), never run on its own.
#   JOBS       parallel jobs: the caller's, else the machine's processors, at most 8 (more
#              only adds memory and contention on a shared machine); exported for the
#              scripts a script starts
#   JAVA_HOME  Debian's JDK 17 (jni.h and libjvm) when none is named
#   NODE_PATH  Debian's own Node module folder, which the system Node does not search on its
#              own (emcc runs its JS tools with it and needs acorn from there)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$JOBS" -gt 8 ] && JOBS=8
export JOBS
if [ -z "${JAVA_HOME:-}" ] && [ -d /usr/lib/jvm/java-17-openjdk-amd64 ]; then
  export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-amd64
fi
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
