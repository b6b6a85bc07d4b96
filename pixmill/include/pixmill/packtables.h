/* Bit-placement tables shared by the thresholding and rank-reduction cores.

   A gathered word holds one result bit for each of 32 pixels taken from d
   source words of depth d: the bit of pixel i of source word j (both counted
   from the left) stands at bit 31 - (d * i + j). Table q (0 = the most
   significant byte) maps byte q of a gathered word to the output bits of its
   pixels: the bit at position s = 8q + g from the top of the gathered word
   goes to output pixel (32 / d) * (s % d) + s / d, i.e. to bit
   31 - that pixel. The output word is the OR of the four lookups. Table q
   equals table 3 shifted left by (3 - q) * (8 / d). A complemented table
   holds at entry x the plain entry 255 - x.

   Each table has 256 entries of 32 bits. Tables come from the C heap and
   the caller frees them with pxmFreePackTables. */
#ifndef PIXMILL_PACKTABLES_H
#define PIXMILL_PACKTABLES_H

#include <pixmill/context.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Byte size of one table for a source depth (8, 4, 2) and an output depth
   (4, 2, 1): 1024, or 0 for source depth 8 with output depth 4, which has no
   tables. complemented does not change the size. PXM_ERR_BAD_ARG for other
   depths or a null size. */
PxmError pxmPackTableSize(int32_t sourceDepth, int32_t outputDepth, int32_t complemented,
                          uint32_t* size);

/* Fill the four tables of a source depth, plain or complemented. A holder
   that already holds a table has it cleared and refilled; an empty holder
   receives a new table from the C heap. PXM_ERR_NO_MEMORY when a table
   cannot be had (the tables made by the call are freed again, the holders
   keep what they held); PXM_ERR_BAD_ARG for a null holder. */
PxmError pxmBuildPackTables8To1(uint32_t** table1, uint32_t** table2, uint32_t** table3,
                                uint32_t** table4);
PxmError pxmBuildPackTables4To1(uint32_t** table1, uint32_t** table2, uint32_t** table3,
                                uint32_t** table4);
PxmError pxmBuildPackTables2To1(uint32_t** table1, uint32_t** table2, uint32_t** table3,
                                uint32_t** table4);
PxmError pxmBuildPackTablesInv8To1(uint32_t** table1, uint32_t** table2, uint32_t** table3,
                                   uint32_t** table4);
PxmError pxmBuildPackTablesInv4To1(uint32_t** table1, uint32_t** table2, uint32_t** table3,
                                   uint32_t** table4);
PxmError pxmBuildPackTablesInv2To1(uint32_t** table1, uint32_t** table2, uint32_t** table3,
                                   uint32_t** table4);
/* Frees the four tables and clears the holders; null holders and empty
   tables are passed over. */
void pxmFreePackTables(uint32_t** table1, uint32_t** table2, uint32_t** table3, uint32_t** table4);

#ifdef __cplusplus
}
#endif

#endif
