// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tls/certificatemaker.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// Makes a key and self-signed certificate with OpenSSL, and checks whether a PEM key and
// certificate belong together. OpenSSL objects sit in unique_ptrs with the matching free function,
// so an early return releases what was built so far. A failing step of makeSelfSigned() leaves
// through fail(), which keeps the error text in this per-thread string. errorString() must
// therefore be called on the same thread, before the next makeSelfSigned() clears it.
thread_local QString t_error;

template <typename T, void (*Free)(T *)> struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Reports the oldest queued error, usually the root cause, and empties the queue so that leftovers
// do not turn up in a later failure. Returning nullopt lets callers leave with "return fail(...)".
std::nullopt_t fail(const char *step)
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    t_error = QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLatin1(text);
    return std::nullopt;
}

// Copies the bytes, since the BIO owns its buffer and frees it.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

bool addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject, as it signs itself. X509_add_ext() stores a
    // copy, so the local extension is still freed here.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    ExtPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

} // namespace

std::optional<PemKeyPair> CertificateMaker::makeSelfSigned(const QString &commonName, int validDays)
{
    t_error.clear();
    PKeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        return fail("EC key");

    X509Ptr certificate(X509_new());
    if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1)
        return fail("X509");
    // A random positive 64-bit serial: two certificates of the same name never share one.
    unsigned char serialBytes[8];
    if (RAND_bytes(serialBytes, sizeof serialBytes) != 1)
        return fail("serial");
    // The first byte is the highest one. Clearing its top bit (0xff becomes 0x7f) keeps the number
    // below 2^63, so it is encoded in eight bytes without a leading zero byte.
    serialBytes[0] &= 0x7f;
    BnPtr serial(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr));
    if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())))
        return fail("serial");
    if (!X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0)
        || !X509_time_adj_ex(X509_getm_notAfter(certificate.get()), validDays, 0, nullptr))
        return fail("validity");

    const QByteArray name = commonName.toUtf8();
    X509_NAME *subject = X509_get_subject_name(certificate.get());
    // The length counts UTF-8 bytes, not characters. OpenSSL refuses a common name of more than 64
    // characters, which ends here as a "name" failure.
    if (X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(name.constData()), int(name.size()), -1, 0)
            != 1
        || X509_set_issuer_name(certificate.get(), subject) != 1)
        return fail("name");
    // Must come before the extensions: the "hash" key identifier is computed from the
    // certificate's public key.
    if (X509_set_pubkey(certificate.get(), key.get()) != 1)
        return fail("public key");
    if (!addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE")
        || !addExtension(certificate.get(), NID_ext_key_usage, "serverAuth")
        || !addExtension(certificate.get(), NID_subject_key_identifier, "hash"))
        return fail("extensions");
    // Signed last, because the signature covers every field set above. Success is the signature's
    // length, not 1, hence the test against zero.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
        return fail("signature");

    BioPtr keyBio(BIO_new(BIO_s_mem()));
    BioPtr certificateBio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key's PEM text is not encrypted.
    if (!keyBio || !certificateBio
        || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1)
        return fail("PEM");
    return PemKeyPair{bioBytes(keyBio.get()), bioBytes(certificateBio.get())};
}

bool CertificateMaker::keyMatchesCertificate(const QByteArray &keyPem, const QByteArray &certificatePem)
{
    // These BIOs read the arrays in place without copying, so the arrays must outlive them.
    BioPtr keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    BioPtr certificateBio(BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size())));
    if (!keyBio || !certificateBio)
        return false;
    PKeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    X509Ptr certificate(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
    const bool matches = key && certificate && X509_check_private_key(certificate.get(), key.get()) == 1;
    // Unreadable PEM or a mismatch leaves errors in the queue; without this the next fail() could
    // report one of them as its own.
    ERR_clear_error();
    return matches;
}

QString CertificateMaker::errorString()
{
    return t_error;
}
