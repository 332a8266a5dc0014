// What a game's light graphics preset will change, asked before it is applied: the program
// reads the game's files without writing ("/api/gfx") and the confirmation lists each setting
// with its value now and after, in words a player knows where the setting is a common one.
import { getJSON } from './api';
import type { Confirm } from './catalog';

export interface GfxChange {
  key: string;
  from: string;
  to: string;
}
export interface GfxPreview {
  ok?: false;
  error?: string;
  files?: { path: string; changes: GfxChange[] }[];
  applied?: boolean;
}

// Lower-case setting names without the game's prefix ("setting.", "sg.", Valorant's
// "EAres…SettingName::") -> the name shown.
const friendly: Record<string, string> = {};
const group = (label: string, keys: string[]) => keys.forEach((k) => (friendly[k] = label));
group('Sombras', ['shadowquality', 'shadow_quality', 'videocfg_shadow_quality', 'shadow', 'shadows', 'shadowsenabled', 'shadow_enable', 'shadow_detail', 'cl_globallight_shadow_mode', 'dynamicshadows', 'entityshadows', 'csm_enabled', 'csm_quality_level', 'firstpersonshadows']);
group('Texturas', ['texturequality', 'videocfg_texture_detail', 'texture']);
group('Efeitos', ['effectsquality', 'effectquality', 'particle_quality', 'particlequality', 'videocfg_particle_detail', 'particle_detail', 'particles', 'vfx', 'effects_detail', 'particle_cpu_level']);
group('Antisserrilhado', ['antialiasingquality', 'antialiasing', 'msaa_samples', 'msaa', 'fxaa_enabled', 'txaa_enabled', 'r_dota_fxaa', 'enablefxaa', 'mat_antialias_mode', 'fortantialiasingmethod']);
group('Pós-processamento', ['postprocessquality', 'postfx']);
group('Distância de visão', ['viewdistancequality', 'renderdistance']);
group('Oclusão de ambiente', ['ssao', 'ao', 'r_ssao', 'ssao_enabled', 'videocfg_ao_detail', 'ambientocclusion']);
group('Brilho (bloom)', ['bloom', 'bloomquality', 'r_deferred_specular_bloom']);
group('Sombreamento', ['shadingquality', 'shaderquality', 'shader_quality']);
group('Vegetação', ['foliagequality', 'grassquality', 'enablegrassswaying']);
group('Reflexos', ['reflection', 'reflectionquality', 'desiredreflectionquality']);
group('Sincronização vertical', ['busevsync', 'enablevsync', 'mat_vsync']);
group('Efeitos de lente', ['lenseffects', 'lensflares']);
group('Profundidade de campo', ['dof', 'zoomindof', 'depthoffield', 'lineardepthoffield']);
group('Desfoque de movimento', ['motionblur', 'bmotionblur', 'motionblurstrength']);
group('Filtragem de texturas', ['r_texturefilteringquality', 'texturefiltering', 'anisotropicfiltering', 'mat_forceaniso']);
group('Materiais', ['materialquality']);
group('Detalhes', ['detailquality']);
group('Ambiente', ['environmentquality']);
group('Personagens', ['characterquality']);
group('Modo gráfico', ['graphicsmode', 'fancygraphics']);
group('Nuvens', ['renderclouds']);
group('Luz volumétrica', ['volumetric_lighting', 'volumetric_fog']);
group('Tesselação', ['tessellation']);
group('Água', ['waterquality', 'waterdetail', 'dota_cheap_water']);

export function settingName(key: string): string {
  const bare = key.toLowerCase().replace(/^(setting\.|sg\.|eares[a-z]*settingname::)/, '');
  return friendly[bare] ?? key;
}

const fileOf = (path: string) => path.slice(path.lastIndexOf('\\') + 1);

// The confirmation of "Gráficos leves": what changes, or why nothing does.
export function gfxConfirm(game: string, p: GfxPreview | null): Confirm {
  const base = { title: `Gráficos leves no ${game}?`, accept: 'Aplicar', foot: 'Um backup de cada arquivo fica ao lado dele; "Restaurar como estava" o devolve. A resolução não muda.' };
  if (!p || !p.files) return { ...base, body: p?.error ? `Não foi possível ver o que muda: ${p.error}` : 'Não foi possível ver o que muda agora.' };
  const many = p.files.length > 1;
  const points = p.files.flatMap((f) =>
    f.changes.map((c) => ({ lead: settingName(c.key), text: `${c.from} → ${c.to}${many ? ` (${fileOf(f.path)})` : ''}` })),
  );
  if (points.length === 0) return { ...base, body: 'Nada muda: os gráficos deste jogo já estão no leve.' };
  return { ...base, body: 'O que muda:', points };
}

export async function gfxPreview(id: string): Promise<GfxPreview | null> {
  try {
    return await getJSON<GfxPreview>('/api/gfx', { jogo: id });
  } catch {
    return null;
  }
}
