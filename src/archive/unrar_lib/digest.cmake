# Writes OUT, a header with the SHA-1 of IN, touching it only when the digest changed.
file(SHA1 ${IN} digest)
string(TOUPPER ${digest} digest)
file(WRITE ${OUT}.tmp "// Generated from ${IN}.\n#define YTK_UNRAR_LIB_SHA1 \"${digest}\"\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
