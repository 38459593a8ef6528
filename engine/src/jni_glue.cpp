#include "engine/jni_glue.h"

#include "engine/log.h"

namespace eng {

namespace {
// The glue runs on the main thread only, so one environment serves every call.
JNIEnv* g_env = nullptr;

// Drops a pending exception so that the next JNI call starts clean; returns whether there was one.
bool dropPendingException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}
}  // namespace

void JniHelper::setEnv(JNIEnv* env) { g_env = env; }


bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* name,
                                    const char* signature) {
    info = JniMethodInfo{};
    JNIEnv* env = g_env;
    if (!env) {
        log("JNI: no environment for %s.%s%s", classPath, name, signature);
        return false;
    }
    jclass cls = env->FindClass(classPath);
    if (!cls) {
        dropPendingException(env);
        log("JNI: class not found: %s", classPath);
        return false;
    }
    jmethodID method = env->GetStaticMethodID(cls, name, signature);
    if (!method) {
        dropPendingException(env);
        env->DeleteLocalRef(cls);
        log("JNI: static method not found: %s.%s%s", classPath, name, signature);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = method;
    return true;
}

void JniHelper::clearException(JNIEnv* env, const char* name) {
    if (env && dropPendingException(env)) log("JNI: exception in %s", name);
}

}  // namespace eng
