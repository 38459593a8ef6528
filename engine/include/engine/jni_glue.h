// The JNI glue: looks up a static method of a Java class by class path, name and signature
// on the current JNIEnv. On failure it logs its own line and clears the pending Java
// exception, so no error reaches the caller. The caller deletes the local class reference.
#pragma once

#include <jni.h>

namespace eng {

struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;
    jmethodID methodID = nullptr;
};

class JniHelper {
public:
    /// The environment calls go through: a real VM's or a built-in host's.
    static void setEnv(JNIEnv* env);
    /// Fills info and returns true when classPath has a static method name with signature.
    /// Logs "JNI: static method not found: <class>.<name><sig>" (or "JNI: class not found:
    /// <class>") on failure and clears any pending exception.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* name,
                                    const char* signature);
    /// Clears a pending exception after a call, logging "JNI: exception in <name>".
    static void clearException(JNIEnv* env, const char* name);
};

}  // namespace eng
