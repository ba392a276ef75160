/*
 * Writes a PDF in two revisions, so that only its attachment is encrypted. The first revision is
 * an ordinary file with an empty attachment stream; it is read back for its object numbers, /ID
 * and cross-reference position. An incremental update, assembled as text, then replaces the
 * attachment with ciphertext and adds the encryption dictionary. The bytes of the first revision
 * must stay as they are, because the update refers to them by offset.
 */
#include "faultcorpus/faultwriters.h"
#include "faultcorpus/basedocument.h"

#include <qpdf/QPDFCryptoProvider.hh>

#include <fstream>
#include <stdexcept>

namespace FaultCorpus {

namespace {

const std::string attachmentName = "notes.txt";
const std::string attachmentText = "Minutes of the harbour council, read and approved.\n";

// AES-256 in CBC mode with PKCS#7 padding, the IV first: a stream as the AESV3 filter stores it.
std::string aes256Cbc(const std::string &key, const std::string &plain)
{
    // A fixed IV keeps the stored bytes the same from run to run; nothing here is secret.
    unsigned char block[QPDFCryptoImpl::rijndael_buf_size] = {0x42, 0x72, 0x69, 0x6d, 0x6c, 0x6f, 0x77, 0x20,
                                                               0x66, 0x61, 0x75, 0x6c, 0x74, 0x73, 0x21, 0x0a};
    // The IV is copied to the output before the cipher is given the block to work with.
    std::string out(reinterpret_cast<const char *>(block), sizeof block);
    // Always 1 to 16 bytes, with a whole block added when the text already fits. The 51 bytes of
    // attachmentText get 13 bytes of value 13, which makes 64, or 80 with the IV.
    const std::size_t padding = sizeof block - plain.size() % sizeof block;
    const std::string padded = plain + std::string(padding, char(padding));
    std::shared_ptr<QPDFCryptoImpl> aes = QPDFCryptoProvider::getImpl();
    // The first true selects encryption, the second CBC mode. The chaining runs through this one
    // object, so the blocks must be passed to it in order.
    aes->rijndael_init(true, reinterpret_cast<const unsigned char *>(key.data()), key.size(), true, block);
    for (std::size_t at = 0; at < padded.size(); at += sizeof block) {
        unsigned char in[sizeof block], cipher[sizeof block];
        padded.copy(reinterpret_cast<char *>(in), sizeof block, at);
        aes->rijndael_process(in, cipher);
        out.append(reinterpret_cast<const char *>(cipher), sizeof block);
    }
    aes->rijndael_finalize();
    return out;
}

// The first revision: pages and an attachment whose stream is empty until the update fills it.
void writeFirstRevision(const std::string &path, int pages)
{
    QPDF pdf;
    pdf.emptyPDF();
    addTextPages(pdf, "attachment-encrypted.pdf: only the attachment is encrypted", pages);
    // A placeholder that gives the attachment an object number; the update later defines the same
    // number again.
    QPDFObjectHandle data = QPDFObjectHandle::newStream(&pdf, std::string());
    data.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    QPDFObjectHandle fileEntry = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Filespec /EF << >> >>"));
    fileEntry.replaceKey("/F", QPDFObjectHandle::newString(attachmentName));
    fileEntry.replaceKey("/UF", QPDFObjectHandle::newString(attachmentName));
    fileEntry.getKey("/EF").replaceKey("/F", data);
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    // Name and file entry alternate in this array, so the entry is item 1, which is where
    // writeEncryptedAttachment looks for it.
    tree.replaceKey("/Names", QPDFObjectHandle::newArray({QPDFObjectHandle::newString(attachmentName), fileEntry}));
    pdf.getRoot().replaceKey("/Names", QPDFObjectHandle::newDictionary());
    pdf.getRoot().getKey("/Names").replaceKey("/EmbeddedFiles", tree);
    // AES-256 (revision 6) belongs to PDF 1.7 with Adobe's extension level 8.
    writePdf(pdf, path, "1.7", 8);
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "<";
    // unsigned char matters here: a negative char would index outside `digits`. The byte 0x4a
    // gives "4a".
    for (const unsigned char c : bytes)
        out += {digits[c >> 4], digits[c & 15]};
    return out + ">";
}

// A cross-reference entry must be exactly 20 bytes long, as readers find entries by multiplying.
// Offset 5321 gives "0000005321 00000 n " and a newline. The offset may have at most ten digits.
std::string xrefEntry(std::size_t offset)
{
    const std::string digits = std::to_string(offset);
    return std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
}

} // namespace

void writeEncryptedAttachment(const std::string &path, int pages, const std::string &userPassword,
                              const std::string &ownerPassword)
{
    writeFirstRevision(path, pages);
    QPDF plain;
    // Read back from disk because the writer renumbers objects: only the numbers in the written
    // file fit the update.
    plain.processFile(path.c_str());
    QPDFObjectHandle trailer = plain.getTrailer();
    const std::string id = trailer.getKey("/ID").getArrayItem(0).getStringValue();
    std::string key, owner, user, ownerKey, userKey, perms;
    // Version 5, revision 6, a 32-byte key and permissions -4 must match /V, /R, /Length and /P in
    // the dictionary below, since /Perms holds an encrypted copy of the permissions.
    QPDF::compute_encryption_parameters_V5(userPassword.c_str(), ownerPassword.c_str(), 5, 6, 32, -4, true, id, key,
                                           owner, user, ownerKey, userKey, perms);
    const int attachment = plain.getRoot().getKey("/Names").getKey("/EmbeddedFiles").getKey("/Names")
                               .getArrayItem(1).getKey("/EF").getKey("/F").getObjectID();
    // /Size is one more than the highest object number, so it is the first free number. The new
    // trailer therefore gives /Size as encrypt + 1.
    const int encrypt = trailer.getKey("/Size").getIntValueAsInt();

    std::string bytes = readFile(path);
    // The search runs from the end, since the last startxref is the one that counts. A file that
    // could not be read gives an empty string and ends in the exception.
    const std::size_t startxref = bytes.rfind("startxref");
    if (startxref == std::string::npos)
        throw std::runtime_error(path + ": no startxref");
    // stoul skips the line break after the keyword and stops at the end of the number. The value
    // becomes /Prev, through which a reader finds all objects that the update does not redefine.
    const std::string previous = std::to_string(std::stoul(bytes.substr(startxref + 9)));

    // The update: the attachment's ciphertext, then an encryption of attachments only (/EFF).
    const std::string cipher = aes256Cbc(key, attachmentText);
    // Taken just before the object is appended, the size is the object's offset. The same holds
    // for encryptAt and xrefAt, so nothing may be appended between a size and its object.
    const std::size_t attachmentAt = bytes.size();
    bytes += std::to_string(attachment) + " 0 obj\n<< /Type /EmbeddedFile /Params << /Size "
             + std::to_string(attachmentText.size()) + " >> /Length " + std::to_string(cipher.size())
             + " >>\nstream\n" + cipher + "\nendstream\nendobj\n";
    const std::size_t encryptAt = bytes.size();
    // /Identity for streams and strings leaves the pages readable without a key, and /EFF applies
    // the AES filter to embedded files alone. /Length counts bits in the outer dictionary and
    // bytes in the crypt filter.
    bytes += std::to_string(encrypt) + " 0 obj\n<< /Filter /Standard /V 5 /R 6 /Length 256 /P -4 /O " + hex(owner)
             + " /U " + hex(user) + " /OE " + hex(ownerKey) + " /UE " + hex(userKey) + " /Perms " + hex(perms)
             + " /CF << /StdCF << /CFM /AESV3 /AuthEvent /EFOpen /Length 32 >> >>"
               " /StmF /Identity /StrF /Identity /EFF /StdCF >>\nendobj\n";
    const std::size_t xrefAt = bytes.size();
    // Each object gets a subsection of its own with one entry, so their numbers need not be
    // adjacent.
    bytes += "xref\n" + std::to_string(attachment) + " 1\n" + xrefEntry(attachmentAt) + std::to_string(encrypt)
             + " 1\n" + xrefEntry(encryptAt) + "trailer\n<< /Size " + std::to_string(encrypt + 1) + " /Root "
             + std::to_string(plain.getRoot().getObjectID()) + " 0 R /Prev " + previous + " /Encrypt "
             + std::to_string(encrypt) + " 0 R /ID [" + hex(id) + hex(trailer.getKey("/ID").getArrayItem(1)
             .getStringValue()) + "] >>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    // Rewrites the whole file: the first revision unchanged, followed by the update.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace FaultCorpus
