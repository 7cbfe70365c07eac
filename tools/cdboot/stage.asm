; The El Torito stage: the first 2048 bytes of the project's no-emulation CD boot images
; (grldr_cd.bin, etfsboot.com). It starts GRUB's El Torito image, appended right after it, on ISOs
; whose builder never patches a boot information table into the boot image.
;
; The firmware loads the boot image at 0x7C00 and may load only part of it: this code relies on
; the first 512 bytes alone. It finds its own sector through the boot catalogue, reads that sector
; again to complete itself at 0x0600, then reads the appended image's first 2048 bytes (GRUB's
; cdboot) to 0x7C00, fills in the boot information table that cdboot expects and jumps to it with
; DL still naming the CD drive. cdboot reads the rest of GRUB itself.
;
; The layout and the header fields are documented in docs/cd-boot.md.
;
; Build: nasm -f bin -DPAYLOAD='"FILE"' stage.asm -o IMAGE appends FILE after the 2048 bytes and
; writes its length into the header; without PAYLOAD the stage alone is made (and refuses to boot).

bits 16
org 0x0600

RELOC       equ 0x0600          ; where the stage runs after its first jump
BOOTADDR    equ 0x7C00          ; where the firmware put it, and where cdboot goes
SECBUF      equ 0x1000          ; one CD sector: the volume descriptor, then candidate entries
CATBUF      equ 0x1800          ; the first sector of the boot catalogue
CDSECTOR    equ 2048

start:
    jmp short entry
    ; Bytes 2..63 stay zero: a builder that writes a boot information table puts it at 8..63, and
    ; the stage neither needs nor minds it.
    times 0x40 - ($ - start) db 0

; The header the build fills in (offset 0x40).
header:
    db "VKCDSTG1"               ; magic and layout version
payload_length:                 ; length of the appended payload in bytes; 0 = nothing appended
%ifdef PAYLOAD
    dd payload_end - payload_start
%else
    dd 0
%endif

    times 0x50 - ($ - start) db 0

entry:
    cli
    xor ax, ax
    mov ss, ax
    mov sp, BOOTADDR
    mov ds, ax
    mov es, ax
    ; Some firmwares enter at 07C0:0000, others at 0000:7C00; the copy makes CS:IP known.
    mov si, BOOTADDR
    mov di, RELOC
    mov cx, 256
    cld
    rep movsw
    jmp 0:relocated

relocated:
    sti
    mov [drive], dl
    call serial_init

    ; The Boot Record Volume Descriptor at sector 17 names the boot catalogue.
    mov eax, 17
    mov bx, SECBUF
    call read_sector
    mov si, msg_nocat
    cmp dword [SECBUF + 1], 'CD00'
    jne fail
    cmp dword [SECBUF + 7], 'EL T'
    jne fail
    mov eax, [SECBUF + 0x47]
    mov bx, CATBUF
    call read_sector
    ; The validation entry: header 1, key bytes 55 AA.
    cmp byte [CATBUF], 1
    jne fail
    cmp word [CATBUF + 0x1E], 0xAA55
    jne fail

    ; Walk the catalogue's first sector. The validation entry's platform applies to the initial
    ; entry; each section header sets the platform of the entries after it. Every bootable
    ; no-emulation entry for platform 0 (BIOS) is a candidate; the one whose first sector is this
    ; code is the stage's own.
    mov dl, [CATBUF + 1]        ; current platform
    mov si, CATBUF + 32
.entry:
    mov al, [si]
    cmp al, 0x90
    je .section
    cmp al, 0x91
    je .section
    cmp al, 0x88
    jne .next
    test dl, dl
    jnz .next
    test byte [si + 1], 0x0F
    jnz .next
    push si
    push dx
    mov eax, [si + 8]
    mov [own_lba], eax
    mov bx, SECBUF
    call read_sector
    ; Compared with the firmware's untouched copy: the running one holds changed variables.
    mov si, SECBUF
    mov di, BOOTADDR
    mov cx, 256
    repe cmpsw
    pop dx
    pop si
    je found
    jmp .next
.section:
    mov dl, [si + 1]
.next:
    add si, 32
    cmp si, CATBUF + CDSECTOR
    jb .entry
    mov si, msg_noentry
    jmp fail

found:
    ; Complete the stage from its own sector: bytes 512..2047 may never have been loaded.
    mov si, SECBUF + 512
    mov di, RELOC + 512
    mov cx, (CDSECTOR - 512) / 2
    rep movsw
    jmp part2

; Reads the CD sector EAX into 0:BX, trying twice. The drive is the one the firmware booted from.
read_sector:
    mov [dap_lba], eax
    mov [dap_offset], bx
    mov byte [tries], 2
.again:
    mov si, dap
    mov dl, [drive]
    mov ah, 0x42
    int 0x13
    jnc .ok
    dec byte [tries]
    jnz .again
    mov si, msg_read
    jmp fail
.ok:
    ret

; Prints the zero-terminated text at SI after the stage's prefix on the screen and on COM1, then
; stops: a boot image that cannot find itself has nothing sensible to fall back to.
fail:
    push si
    mov si, msg_prefix
    call print
    pop si
    call print
    mov si, msg_crlf
    call print
.halt:
    hlt
    jmp .halt

print:
    lodsb
    test al, al
    jz .done
    push si
    mov ah, 0x0E
    mov bx, 0x0007
    int 0x10
    call serial_put
    pop si
    jmp print
.done:
    ret

%include "serial.inc"

msg_prefix:  db "VK-CDSTAGE: ", 0
msg_read:    db "CD read error", 0
msg_nocat:   db "no catalogue", 0
msg_noentry: db "own boot entry not found", 0
msg_crlf:    db 13, 10, 0

; Variables live in the first 512 bytes: the completion at found: overwrites the rest.
    align 4
dap:
    db 0x10, 0
    dw 1                        ; one sector
dap_offset:
    dw 0
    dw 0                        ; segment 0
dap_lba:
    dd 0, 0
own_lba:     dd 0
payload_lba: dd 0
drive:       db 0
tries:       db 0

    times 510 - ($ - start) db 0
    dw 0xAA55

; ---- From here on the code runs only after found: completed it from the CD. ----

part2:
    mov si, msg_nopayload
    mov ecx, [payload_length]
    cmp ecx, CDSECTOR
    jbe fail
    ; The appended image starts in the sector after the stage; its first 2048 bytes are cdboot.
    mov eax, [own_lba]
    inc eax
    mov [payload_lba], eax
    mov bx, BOOTADDR
    call read_sector
    ; Boot information table as cdboot reads it: primary volume descriptor, the image's own
    ; sector and a length. cdboot reads ceil(length / 2048) sectors starting one sector after its
    ; own, so the length given is that of the rest after cdboot: the whole image's length would
    ; make it read one sector past the image, which may be past the end of the medium. cdboot
    ; never reads the table's checksum; it stays 0.
    mov dword [BOOTADDR + 8], 16
    mov eax, [payload_lba]
    mov [BOOTADDR + 12], eax
    mov eax, [payload_length]
    sub eax, CDSECTOR
    mov [BOOTADDR + 16], eax
    mov dword [BOOTADDR + 20], 0
    mov dl, [drive]
    jmp 0:BOOTADDR

msg_nopayload: db "no payload appended", 0


    times CDSECTOR - ($ - start) db 0

; The build appends the payload by assembling this file with -DPAYLOAD="FILE".
%ifdef PAYLOAD
payload_start:
    incbin PAYLOAD
payload_end:
%endif
