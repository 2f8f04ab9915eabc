/*
 * The legacy plug-in boundary: the instance record a legacy plug-in hands
 * to its host, the dispatch and host callback functions, the entry, and the
 * request codes this host sends and answers.
 *
 * This header is plain C so that plug-ins written in C or C++ include it
 * unchanged. Layout: the 64-bit form keeps the fields of the 32-bit form in
 * the same order with natural alignment; each offset is checked below.
 *
 * Lifetime and threads. The entry creates one instance record; it belongs
 * to the plug-in, which ends it when it receives kZoq2OpcodeClose. The host
 * reads only `dispatchFunction` and `parameterCount`, writes nothing, and
 * never touches the record after the close request. The host makes every
 * request on the one thread that called the entry. Answers are pointer-sized
 * integers; the host reads only their low 32 bits, as a signed value.
 */
#ifndef ZOQ_LEGACY_AEFFECT_H
#define ZOQ_LEGACY_AEFFECT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AEffect AEffect;

/*
 * The plug-in's dispatch function: every host request goes through it.
 * Called by: the host, on its thread, from after the entry returned until
 * the close request (that one included).
 *   effect  the record the entry returned
 *   opcode  one of the kZoq2Opcode... request codes
 *   index   the request's index (a parameter index, or 0)
 *   value   0 for every request this host sends
 *   ptr     a buffer owned by the host for kZoq2OpcodeGetParameterName,
 *           else null; the plug-in must not keep it
 *   opt     0.0 for every request this host sends
 * Returns the request's answer (see the request codes).
 */
typedef intptr_t (*AEffectDispatchProc)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                        float opt);

/*
 * The host's callback, handed to the entry. The plug-in may call it from any
 * thread, at any time while it is loaded, with a null `effect` before it has
 * a record. It keeps no state and reads only `opcode`.
 * Returns kZoq2HostVersion for kZoq2HostOpcodeVersion and 0 for every other
 * opcode.
 */
typedef intptr_t (*AEffectHostCallbackProc)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                            float opt);

/*
 * The plug-in's entry, exported as "ZOQPluginMain" or "main_macho" (the
 * host looks for "ZOQPluginMain" first). Called by: the host, once per
 * probe, right after loading. Returns a new instance record that the plug-in
 * owns until the close request, or null when it cannot make one.
 */
typedef AEffect* (*AEffectEntryProc)(AEffectHostCallbackProc hostCallback);

/* The instance record. The plug-in writes every field before the entry
 * returns and may change `parameterCount` during a request; the host only
 * reads. A plug-in's own record may continue past these fields. */
struct AEffect {
    int32_t reserved0;                    /* plug-in; not read by the host */
    AEffectDispatchProc dispatchFunction; /* plug-in; the dispatch function */
    void (*reserved1)(void);              /* plug-in; a function, not read */
    void (*reserved2)(void);              /* plug-in; a function, not read */
    void (*reserved3)(void);              /* plug-in; a function, not read */
    int32_t reserved4;                    /* plug-in; a count, not read */
    int32_t parameterCount;               /* plug-in; parameters 0 .. count-1 */
};

/* Requests the host sends through dispatchFunction. */
enum {
    kZoq2OpcodeOpen = 0,             /* first request; answer ignored */
    kZoq2OpcodeClose = 1,            /* last request: the plug-in ends the record */
    kZoq2OpcodeGetParameterName = 8, /* write parameter `index`'s name as zero-terminated
                                        text into the kZoq2NameBufferSize-byte buffer `ptr`,
                                        which the host zero-fills first; answer ignored */
    kZoq2OpcodeCanBeAutomated = 26,  /* may parameter `index` be automated: non-zero is yes */
    kZoq2OpcodeGetCategory = 35,     /* the plug-in's category (kZoq2Category...) */
};

/* Answers to kZoq2OpcodeGetCategory. Only synthesizers are probed. */
enum {
    kZoq2CategorySynthesizer = 2,
};

/* Size of the name buffer of kZoq2OpcodeGetParameterName. A name that fills
 * every byte without a zero byte is taken as 256 characters. */
enum {
    kZoq2NameBufferSize = 256,
};

/* Requests a plug-in may send through the host callback. */
enum {
    kZoq2HostOpcodeVersion = 1, /* which interface version the host supports */
};

/* The host's answer to kZoq2HostOpcodeVersion. */
enum {
    kZoq2HostVersion = 2400,
};

#ifdef __cplusplus
} /* extern "C" */
#define ZOQ_LEGACY_STATIC_ASSERT static_assert
#else
#define ZOQ_LEGACY_STATIC_ASSERT _Static_assert
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
ZOQ_LEGACY_STATIC_ASSERT(offsetof(AEffect, reserved0) == 0, "AEffect layout");
ZOQ_LEGACY_STATIC_ASSERT(offsetof(AEffect, dispatchFunction) == 8, "AEffect layout");
ZOQ_LEGACY_STATIC_ASSERT(offsetof(AEffect, reserved1) == 16, "AEffect layout");
ZOQ_LEGACY_STATIC_ASSERT(offsetof(AEffect, reserved2) == 24, "AEffect layout");
ZOQ_LEGACY_STATIC_ASSERT(offsetof(AEffect, reserved3) == 32, "AEffect layout");
ZOQ_LEGACY_STATIC_ASSERT(offsetof(AEffect, reserved4) == 40, "AEffect layout");
ZOQ_LEGACY_STATIC_ASSERT(offsetof(AEffect, parameterCount) == 44, "AEffect layout");
ZOQ_LEGACY_STATIC_ASSERT(sizeof(AEffect) == 48, "AEffect layout");
#else
ZOQ_LEGACY_STATIC_ASSERT(offsetof(AEffect, dispatchFunction) == 4, "AEffect layout");
ZOQ_LEGACY_STATIC_ASSERT(offsetof(AEffect, reserved4) == 20, "AEffect layout");
ZOQ_LEGACY_STATIC_ASSERT(offsetof(AEffect, parameterCount) == 24, "AEffect layout");
ZOQ_LEGACY_STATIC_ASSERT(sizeof(AEffect) == 28, "AEffect layout");
#endif
ZOQ_LEGACY_STATIC_ASSERT(sizeof(intptr_t) == sizeof(void*), "answers are pointer-sized");

#undef ZOQ_LEGACY_STATIC_ASSERT

#endif /* ZOQ_LEGACY_AEFFECT_H */
