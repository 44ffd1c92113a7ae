// The packed form of a datagram's messages on the storefront transport. Inside the layer every
// message has its 2-byte word, its length field and its 2-byte trailers; on this wire each
// message starts with one kind byte instead of the word (the class id, when the word is the one
// the class usually goes with), then its length as a varint (none for a class of fixed length),
// its data, and its guaranteed id and order word as deltas of the datagram's previous ones
// (the first of each in full). Both ends have the same class registry (the same build), which
// says what a class's usual word is and which classes have a fixed length.
//
// Kind bytes:
//   0x00-0x7F  the class of that id with its usual word (its guaranteed and ordered bits as the
//              class has them, a relayable class's mode addressed to a member); a class of
//              variable length has its length as a varint next
//   0x80-0xFD  the class of id kind - 0x80 (of variable length) with its usual word, the length
//              it registered and a zero byte after the length field: what the game's messages
//              are; only its data follows, without its zero bytes: a mask of a bit a data byte
//              (bit k of mask byte j for byte 8j + k; set: not zero), then the bytes not zero
//              (the game's records are mostly small numbers in wide fields)
//   0xFE       a run acknowledgement (the reply class with its mask)
//   0xFF       the word follows in full, then the message as the word says
//
// Unpacking checks everything a datagram says against what it holds and what it unpacks to: a
// registered-length kind of a class that is fixed, unknown or too short for it, a varint longer
// than 3 bytes or past 16 bits, a length shorter than the message's head, data or trailers past
// the end, or an unpacked size past the capacity makes the whole datagram malformed.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t QV_PACK_REGISTERED_LENGTH = 0x80;
constexpr uint8_t QV_PACK_RUN_REPLY = 0xFE;
constexpr uint8_t QV_PACK_ESCAPE = 0xFF;

// Packs the messages (the layer's form: exactly a sequence of whole messages) into out. False
// when a message cannot be sized or out has not the room; written is then 0.
bool qv_Pack_Messages(const uint8_t* messages, size_t length, uint8_t* out, size_t capacity, size_t& written);
// What the packings so far made of the game's messages (those of a registered length, whose
// zero bytes stay home): their count, their data bytes and what the data took packed (masks
// included). A datagram sent to several targets is packed once.
struct qvPackCounts {
    uint64_t sparseMessages = 0;
    uint64_t sparseDataBytes = 0;
    uint64_t sparsePackedBytes = 0;
};
qvPackCounts qv_Pack_Counts();
void qv_Pack_ResetCounts();
// Unpacks packed messages into the layer's form. False for a malformed or oversized form;
// written is then 0.
bool qv_Pack_Unpack(const uint8_t* packed, size_t length, uint8_t* out, size_t capacity, size_t& written);
