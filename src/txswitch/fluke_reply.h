// How the multimeter's replies are read: one line cut at its first line end, the meter's
// prompts taken as no reply, and the values of a fetch reply added up. Pure functions on the
// bytes received, so that the fuzz harness reaches them without a meter.
#pragma once

#include <cstddef>
#include <string>

// received holds the bytes of the reply so far: true, with the line before its first "\n" or
// "\r", once a line end came.
bool CutFlukeReplyLine(const std::string& received, std::string* line);
// The meter's prompts, which count as no reply.
bool IsFlukePrompt(const std::string& line);
// Adds up to n comma-separated values of a fetch reply to sum and count; a piece that is no
// number adds 0 and counts, an empty piece is none.
void AddFlukeFetchValues(const std::string& reply, size_t n, double* sum, int* count);
